#pragma once
// Importing loader scripts without waiting for them: load_functions runs on a thread of its own and
// what it found comes back, queued, to the application's thread (the GUI thread), which so never
// waits for a script's top level nor for the GIL. A script that cannot be stopped leaves only its
// own thread behind.

#include "host/python/LoaderFunctions.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace host {

struct LoaderImport {
    std::optional<LoadedFunctions> functions;  // none: the path names no script nor folder
    QStringList failures;                      // the scripts of a folder that were skipped, as "<file>: <why>"
    std::optional<QString> error;              // why a single script could not be imported
};

// Imports `path` as load_functions does and hands the outcome to `done` on the application's thread,
// unless `receiver` (an object of that thread) is gone by then. Returns at once.
void importInBackground(const QString& path, QObject* receiver, std::function<void(LoaderImport)> done);

}  // namespace host
