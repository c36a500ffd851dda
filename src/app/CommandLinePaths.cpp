/*
 * Splits the command-line paths by existence and sends each half its own way. The missing ones are
 * logged, the existing ones are passed on for delivery, and a note naming the missing ones waits
 * for the window's status bar. That wait polls with zero-length timers; the note then lives as a
 * child of the status bar and follows its messages.
 */
#include "app/CommandLinePaths.h"

#include "core/Logging.h"
#include "core/SlotGuard.h"
#include "host/kit/PathDrop.h"

#include <QFileInfo>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

namespace app {

namespace {

TESSARY_LOGGER(lcCommandLine, "host")

// Keeps the note of missing paths on the status bar: shown now, and, when a load of the other
// paths replaces it, once more when the status bar has nothing else to say.
class MissingPathsNote : public QObject {
public:
    // The status bar is the parent and so deletes the note; noteWhenStatusBarExists() keeps no
    // pointer to it.
    MissingPathsNote(QStatusBar* statusBar, QString text, bool othersLoad)
        : QObject(statusBar), statusBar_(statusBar), text_(std::move(text)), showAgain_(othersLoad)
    {
        if (showAgain_) connect(statusBar_, &QStatusBar::messageChanged, this, &MissingPathsNote::onMessageChanged);
        statusBar_->showMessage(text_);
    }

private:
    void onMessageChanged(const QString& message)
    {
        // The constructor connects before it shows the text, so the note's own message arrives
        // here too and must not count as a replacement.
        if (message == text_) return;
        if (!message.isEmpty()) {
            replaced_ = true;
            return;
        }
        if (!replaced_) return;
        // Without this, each later clearing of the bar would bring the note back.
        disconnect(statusBar_, nullptr, this, nullptr);
        statusBar_->showMessage(text_);
    }

    QStatusBar* statusBar_;
    QString text_;
    bool showAgain_;
    bool replaced_ = false;
};

QStatusBar* statusBarOf(QWidget* window)
{
    return window ? window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void noteWhenStatusBarExists(QWidget* window, const QString& text, bool othersLoad, int turns)
{
    if (QStatusBar* statusBar = statusBarOf(window)) {
        new MissingPathsNote(statusBar, text, othersLoad);
        return;
    }
    // With turns at 2 the bar is looked for three times, now and on two later timer turns; then
    // the note is dropped.
    if (!window || turns <= 0) return;
    // As the timer's context, a destroyed window cancels the call.
    QTimer::singleShot(0, window, [target = QPointer<QWidget>(window), text, othersLoad, turns] {
        core::guarded("openCommandLinePaths",
                      [&] { noteWhenStatusBarExists(target, text, othersLoad, turns - 1); });
    });
}

}  // namespace

CommandLinePaths splitByExistence(const QStringList& paths)
{
    CommandLinePaths split;
    for (const QString& path : paths) (QFileInfo::exists(path) ? split.existing : split.missing).append(path);
    return split;
}

QString notFoundText(const QStringList& missing)
{
    return QStringLiteral("Not found: ") + missing.join(QStringLiteral(", "));
}

void openCommandLinePaths(QWidget* window, const QStringList& paths, int turns)
{
    const CommandLinePaths split = splitByExistence(paths);
    for (const QString& path : split.missing) core::logWarning(lcCommandLine(), "Command-line path not found: %s", path);
    host::deliverPathsWhenReady(window, split.existing, turns);
    if (!split.missing.isEmpty())
        noteWhenStatusBarExists(window, notFoundText(split.missing), !split.existing.isEmpty(), turns);
}

}  // namespace app
