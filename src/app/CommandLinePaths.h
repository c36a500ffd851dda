#pragma once
// The paths named on the host program's command line. Those that exist go to the window as a drop of
// those paths; those that do not are named on the window's status bar and in the log, so that a
// mistyped path does not leave the window empty without a word.

#include <QString>
#include <QStringList>

class QWidget;

namespace app {

struct CommandLinePaths {
    QStringList existing;
    QStringList missing;
};

// The paths in their order, split by whether they name an existing file or folder.
CommandLinePaths splitByExistence(const QStringList& paths);

// What the status bar says of paths that were not found: "Not found: a, b".
QString notFoundText(const QStringList& missing);

// Hands the existing paths to `window` as a drop, and logs the missing ones at once. The status bar
// names them as soon as the window has one (it builds itself over several turns of the event loop,
// waiting up to `turns`), and names them again once it is quiet after the existing paths loaded,
// whose loading messages replace the note meanwhile.
void openCommandLinePaths(QWidget* window, const QStringList& paths, int turns = 50);

}  // namespace app
