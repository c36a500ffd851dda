#pragma once
// Loader scripts: Python files whose functions load images and label maps. load_functions imports a
// script (or every script of a folder) and returns the functions each script itself defines, in
// definition order, with their source; a function whose name begins with "_" is the script's own
// helper and is not returned. The returned callables stay valid on their own, after the
// dialog that imported them is gone.

#include "core/LabelMapDict.h"
#include "core/NdArray.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace host {

// What a label-map loader gives back: maps (raw arrays of any numeric dtype, in the loader's order)
// or none, and the notes text or none.
struct LabelLoaderResult {
    std::optional<core::LabelMapDict> maps;
    std::optional<QString> notes;
};

class LoaderFunction {
public:
    const QString& module() const { return module_; }
    const QString& name() const { return name_; }
    const QString& source() const { return source_; }

    // The calls run on a thread of their own that takes the GIL for them (python::runWithGil): the
    // caller never waits for a GIL that a stuck call keeps, and a stop of the caller's stopper stops
    // them. When Python is held they fail at once with python::heldText() as their text.
    //
    // Calls function(path). The result must be none or an image: H x W or H x W x C (C = 1, 3, 4),
    // numeric. Errors raised by the script come out as python::PythonError with str(exc) as text;
    // a result of the wrong kind as core::TypeError / core::ValueError.
    std::optional<core::NdArray> callImageLoader(const QString& path) const;
    // Calls function(path, app_name=...) (without the keyword when app_name is none). The result
    // must be a pair (maps, notes): maps none or a mapping of text to arrays, notes none or text.
    LabelLoaderResult callLabelLoader(const QString& path, const std::optional<QString>& app_name) const;
    // The same call, waited for at most `limit`: a call past the limit is interrupted and throws
    // (saying whether it ended, runs on, or holds Python), as does one that could not start because
    // Python is held.
    LabelLoaderResult callLabelLoaderWithin(const QString& path, const std::optional<QString>& app_name,
                                            std::chrono::milliseconds limit) const;

private:
    friend struct LoaderFunctionAccess;
    QString module_;
    QString name_;
    QString source_;
    std::shared_ptr<void> callable_;  // the Python function; released under the GIL
};

struct LoadedModule {
    QString name;                          // the script's file name without ".py"
    std::vector<LoaderFunction> functions; // in definition order
    const LoaderFunction* function(const QString& functionName) const;
    QStringList functionNames() const;
};

// Module name -> function name -> callable, in import order (scripts sorted by file name). A script
// that defines no function has no entry, so an empty result means that no loader functions were found.
struct LoadedFunctions {
    std::vector<LoadedModule> modules;
    bool empty() const { return modules.empty(); }
    const LoadedModule* module(const QString& name) const;
    const LoaderFunction* function(const QString& moduleName, const QString& functionName) const;
    QStringList moduleNames() const;
};

// Imports the script at `path`, or every script of the folder at `path`. Scripts are files whose
// name ends in ".py" exactly (case counts: "UP.PY" is no script). A path that names neither a script
// nor a folder gives none. Each script's top level runs on a thread of its own and is stopped when it
// runs longer than python::importTimeLimit(). A single script that fails to import (or is stopped)
// raises python::PythonError (text: Python's str(exc)). In a folder a failing script is skipped and,
// when `failures` is given, named there as "<file name>: <error text>"; so is a script whose name
// cannot be a module name ("default", names with dots or that are not identifiers). While Python is
// held (python::heldText: a call, or a script's top level, keeps the GIL inside C code), no script is
// imported and each says so at once; a folder's scripts after one that leaves it held do not wait.
// Waits up to the time limit per script: the GUI thread imports through importInBackground
// (LoaderImport.h). Must not be called with the GIL held.
std::optional<LoadedFunctions> load_functions(const QString& path, QStringList* failures = nullptr);

// Whether `fileName` names a loader script: it ends in ".py", case-sensitively, after a stem.
bool isLoaderScriptFileName(const QString& fileName);
// The message for a file picked as a loader script that is none.
QString notALoaderScriptMessage(const QString& fileName);
// The module name of a loader script's file name (the name without ".py"); "" for any other name.
QString loaderModuleName(const QString& fileName);
// Whether `name` can serve as a loader module name.
bool isValidLoaderModuleName(const QString& name);

}  // namespace host
