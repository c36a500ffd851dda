/*
 * Imports loader scripts through a small embedded Python helper, wraps the functions found as
 * LoaderFunction values, and later calls them and converts their results. load_functions checks
 * the path, starts Python and passes each script to importScript, which works on a separate thread
 * under a time limit. The call methods hand their work to imageLoaderCall or labelLoaderCall,
 * which need the GIL and turn Python exceptions into PythonError. Work that may outlive its caller
 * writes into shared state, and the caller reads that state only after the work has finished.
 */
#include "host/python/LoaderFunctions.h"

#include "core/Errors.h"
#include "host/python/PythonArrays.h"
#include "host/python/PythonErrors.h"
#include "host/python/PythonRuntime.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

#include <pybind11/embed.h>
#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace host {

namespace {

// Imports one script as a private module (never visible in sys.modules once imported, so a script
// called numpy.py cannot replace NumPy) and lists the functions the script itself defines.
constexpr const char* kImporterSource = R"PY(
import ast, io, itertools, sys, types

_counter = itertools.count(1)

def import_script(path, module_name):
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8-sig')
    code = compile(text, path, 'exec')
    private = '_tessary_loader_%d_%s' % (next(_counter), module_name)
    module = types.ModuleType(private)
    module.__file__ = path
    sys.modules[private] = module
    try:
        exec(code, module.__dict__)
    finally:
        sys.modules.pop(private, None)
    # Lines as the parser numbers them (LF, CR LF, CR), not as str.splitlines cuts them: a form feed
    # or U+2028 above a function must not shift its source.
    lines = io.StringIO(text, newline='').readlines()
    found = {}
    for node in ast.parse(text).body:
        if not isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            continue
        fn = module.__dict__.get(node.name)
        if not isinstance(fn, types.FunctionType) or fn.__module__ != private:
            continue
        start = min([d.lineno for d in node.decorator_list] + [node.lineno])
        found.pop(node.name, None)
        found[node.name] = (fn, ''.join(lines[start - 1:node.end_lineno]))
    # A name beginning with "_" is the script's own helper, not a loader to offer.
    return [(name, fn, source) for name, (fn, source) in found.items() if not name.startswith('_')]
)PY";

// Called with the GIL held. Deliberately never destroyed: the interpreter is never finalised, and a
// static py::object would be released at exit without the GIL.
py::object& importer()
{
    // Built on the first call and kept, so the helper is compiled once and its counter goes on
    // giving each import a fresh private module name.
    static py::object* function = [] {
        py::dict scope;
        // This dict becomes the globals of import_script, which needs the builtins for names such
        // as open and compile. The function keeps the dict alive after scope is gone.
        scope["__builtins__"] = py::module_::import("builtins");
        py::exec(kImporterSource, scope);
        return new py::object(scope["import_script"]);
    }();
    return *function;
}

// The last holder may be any thread, the GUI thread among them: a thread that does not hold the GIL
// hands the release to an errand instead of waiting for a GIL a script may never let go.
std::shared_ptr<void> holdCallable(py::object function)
{
    // Put on the heap so that the deleter decides when and on which thread the Python reference is
    // dropped. Copies of a LoaderFunction share this one object, and copying the shared_ptr
    // touches no Python reference count, so it needs no GIL.
    auto* held = new py::object(std::move(function));
    return std::shared_ptr<void>(held, [](void* p) {
        auto* object = static_cast<py::object*>(p);
        if (PyGILState_Check()) {
            delete object;
            return;
        }
        python::runWithGilLater(python::Errand::Release, [object] { delete object; });
    });
}

}  // namespace

// The one way into LoaderFunction's private fields from here, which lets the header do without
// pybind11 types. make fills all four fields; callable casts the type-erased pointer back to what
// holdCallable stored, so it must be given a function that came from make.
struct LoaderFunctionAccess {
    static LoaderFunction make(QString module, QString name, QString source, py::object callable)
    {
        LoaderFunction f;
        f.module_ = std::move(module);
        f.name_ = std::move(name);
        f.source_ = std::move(source);
        f.callable_ = holdCallable(std::move(callable));
        return f;
    }
    static py::object& callable(const LoaderFunction& f) { return *static_cast<py::object*>(f.callable_.get()); }
};

namespace {

// Python text as a QString. Text that is not valid Unicode (lone surrogates) is a core::ValueError
// that says what held it, never a conversion error naming C++ types.
QString textOf(py::handle value, const char* what)
{
    try {
        // The borrow does not check the type, so callers must pass a Python str. The cast encodes
        // it as UTF-8, which is the step that fails on a lone surrogate.
        return QString::fromStdString(py::reinterpret_borrow<py::str>(value).cast<std::string>());
    } catch (const std::exception&) {
        // No Python error may stay pending while a C++ exception leaves, or a later, unrelated
        // Python call could appear to fail.
        PyErr_Clear();
        throw core::ValueError("invalid text in " + std::string(what) + ": it holds characters that are not Unicode");
    }
}

QString secondsText(std::chrono::milliseconds limit)
{
    // Fractions are kept: 1500 ms reads "1.5" and 30000 ms reads "30".
    return QString::number(std::chrono::duration<double>(limit).count());
}

// Python is held by a call that does not let it go: no script can be imported until it returns.
struct InterpreterHeld : python::PythonError {
    explicit InterpreterHeld(const std::string& why)
        : PythonError("TimeoutError", why + "; the script was not imported")
    {
    }
};

// Runs the script's top level on a thread of its own, so that a script that never finishes is
// stopped after the import time limit instead of freezing the window.
LoadedModule importScript(const QString& filePath, const QString& moduleName)
{
    // Asked before a thread is started, so that a folder import does not spend the full limit on
    // each remaining script.
    if (std::optional<std::string> held = python::heldText()) throw InterpreterHeld(*held);
    // Shared with the importing thread, which may outlive this call when it cannot be stopped.
    auto module = std::make_shared<LoadedModule>(LoadedModule{moduleName, {}});
    const std::chrono::milliseconds limit = python::importTimeLimit();
    // The lambda owns copies of the shared pointer and the path, so nothing in it refers to this
    // stack frame if the thread runs on after a throw below.
    const python::TimedOutcome outcome = python::runWithTimeLimit([module, filePath] {
        try {
            py::list found = importer()(filePath.toStdString(), module->name.toStdString());
            for (py::handle item : found) {
                // The helper returns tuples of (name, function, source), hence the index order 0,
                // 2, 1.
                auto entry = item.cast<py::tuple>();
                module->functions.push_back(LoaderFunctionAccess::make(
                    module->name, textOf(entry[0], "a function name"), textOf(entry[2], "a function's source"),
                    py::reinterpret_borrow<py::object>(entry[1])));
            }
        } catch (py::error_already_set& e) {
            throw python::fromPython(e);
        }
    }, limit);
    const QString late = QStringLiteral("the script did not finish importing within %1 s").arg(secondsText(limit));
    switch (outcome) {
    case python::TimedOutcome::Finished:
        // Only this outcome may touch *module: after a timeout the importing thread could still be
        // adding functions to it.
        return std::move(*module);
    case python::TimedOutcome::Stopped:
        throw python::PythonError("TimeoutError", (late + QStringLiteral(" and was stopped")).toStdString());
    case python::TimedOutcome::StillRunning:
        throw python::PythonError("TimeoutError", (late + QStringLiteral(" and was not imported; it was interrupted, but "
                                                                         "runs on in a call outside Python until that returns"))
                                                      .toStdString());
    case python::TimedOutcome::Held:
        throw python::PythonError("TimeoutError",
                                  (late + QStringLiteral(" and cannot be stopped: it holds Python inside C code, so no "
                                                         "loader script can run until it returns (restart the program "
                                                         "if it never does)"))
                                      .toStdString());
    case python::TimedOutcome::NeverStarted:
        break;
    }
    // Asked again, because Python may have become held since the check at the top. If it has been
    // let go by now, the general text stands in.
    throw InterpreterHeld(python::heldText().value_or("Python stayed busy with another loader call"));
}

QString failureLine(const QFileInfo& file, const QString& text)
{
    return file.fileName() + QStringLiteral(": ") + text;
}

}  // namespace

bool isLoaderScriptFileName(const QString& fileName)
{
    // The size test demands a stem: ".py" alone is refused, "a.py" with 4 characters passes.
    return fileName.size() > 3 && fileName.endsWith(QLatin1String(".py"), Qt::CaseSensitive);
}

QString notALoaderScriptMessage(const QString& fileName)
{
    return QStringLiteral("'%1' is not a loader script: loader scripts are Python files whose names end in \".py\".")
        .arg(fileName);
}

QString loaderModuleName(const QString& fileName)
{
    // "scan.py" gives "scan". Only the last suffix goes, so "my.loader.py" gives "my.loader",
    // which isValidLoaderModuleName then refuses for its dot.
    return isLoaderScriptFileName(fileName) ? fileName.chopped(3) : QString();
}

bool isValidLoaderModuleName(const QString& name)
{
    // "default" is refused although it is a well-formed identifier. The emptiness test must also
    // come first, since name[0] is read next.
    if (name.isEmpty() || name == QLatin1String("default")) return false;
    if (!(name[0].isLetter() || name[0] == QLatin1Char('_'))) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) return false;
    return true;
}

std::optional<LoadedFunctions> load_functions(const QString& path, QStringList* failures)
{
    const QFileInfo target(path);
    // Checked before Python is started, so an empty or missing path does not cost an interpreter
    // start.
    if (path.isEmpty() || !target.exists()) return std::nullopt;
    python::ensureStarted();

    LoadedFunctions result;
    if (target.isFile()) {
        if (!isLoaderScriptFileName(target.fileName())) return std::nullopt;
        // For a single script an import error goes straight to the caller and `failures` is not
        // used; the module name is not checked either. A script without functions gives an empty
        // result, not nullopt.
        LoadedModule module = importScript(target.absoluteFilePath(), loaderModuleName(target.fileName()));
        if (!module.functions.empty()) result.modules.push_back(std::move(module));
        return result;
    }
    if (!target.isDir()) return std::nullopt;

    // The case-sensitive filter agrees with isLoaderScriptFileName. Files that cannot be read are
    // left out of the list and so are not reported in `failures`.
    const QFileInfoList scripts = QDir(path).entryInfoList({QStringLiteral("*.py")},
                                                           QDir::Files | QDir::Readable | QDir::CaseSensitive, QDir::Name);
    // Once Python is held, the scripts after it fail at once (importScript), not each after its wait.
    for (const QFileInfo& script : scripts) {
        const QString moduleName = loaderModuleName(script.fileName());
        if (!isValidLoaderModuleName(moduleName)) {
            if (failures) *failures << failureLine(script, QStringLiteral("not a usable module name"));
            continue;
        }
        try {
            LoadedModule module = importScript(script.absoluteFilePath(), moduleName);
            if (!module.functions.empty()) result.modules.push_back(std::move(module));
        } catch (const std::exception& e) {
            // Catching std::exception also covers text errors raised as core::ValueError, so one
            // bad script does not end the loop and the modules already collected are kept.
            if (failures) *failures << failureLine(script, QString::fromUtf8(e.what()));
        }
    }
    return result;
}

const LoaderFunction* LoadedModule::function(const QString& functionName) const
{
    // The pointer refers to an element of the vector, so it holds only while this module lives and
    // its functions are not changed.
    for (const auto& f : functions)
        if (f.name() == functionName) return &f;
    return nullptr;
}

QStringList LoadedModule::functionNames() const
{
    QStringList names;
    for (const auto& f : functions) names << f.name();
    return names;
}

const LoadedModule* LoadedFunctions::module(const QString& name) const
{
    for (const auto& m : modules)
        if (m.name == name) return &m;
    return nullptr;
}

const LoaderFunction* LoadedFunctions::function(const QString& moduleName, const QString& functionName) const
{
    const LoadedModule* m = module(moduleName);
    // An unknown module and an unknown function both give null.
    return m ? m->function(functionName) : nullptr;
}

QStringList LoadedFunctions::moduleNames() const
{
    QStringList names;
    for (const auto& m : modules) names << m.name;
    return names;
}

namespace {

core::NdArray checkedImage(const core::NdArray& image)
{
    const bool is2d = image.ndim() == 2;
    // Channels must come last: (512, 512, 3) passes, while (3, 512, 512) is refused because its
    // last dimension is 512.
    const bool is3d = image.ndim() == 3 && (image.dim(2) == 1 || image.dim(2) == 3 || image.dim(2) == 4);
    if (!is2d && !is3d)
        throw core::ValueError("image loader returned an array of shape " + image.shapeText().toStdString() +
                               "; expected (H, W) or (H, W, C) with 1, 3 or 4 channels");
    // Comes after the shape test, which guarantees that dimensions 0 and 1 exist.
    if (image.dim(0) == 0 || image.dim(1) == 0)
        throw core::ValueError("image loader returned an empty image of shape " + image.shapeText().toStdString() +
                               "; an image needs at least one row and one column");
    return image;
}

// The calls themselves, on a thread that holds the GIL.
std::optional<core::NdArray> imageLoaderCall(const LoaderFunction& function, const QString& path)
{
    const python::CallScope call;
    try {
        py::object result = LoaderFunctionAccess::callable(function)(path.toStdString());
        // None from the script is a valid answer and becomes nullopt, without a shape check.
        if (result.is_none()) return std::nullopt;
        return checkedImage(python::toNdArray(result));
    } catch (py::error_already_set& e) {
        throw python::fromPython(e);
    }
}

LabelLoaderResult labelLoaderCall(const LoaderFunction& function, const QString& path, const std::optional<QString>& app_name)
{
    const python::CallScope call;
    try {
        py::object& fn = LoaderFunctionAccess::callable(function);
        // The keyword is left out entirely when there is no app_name, so a loader that takes only
        // a path can still be called.
        py::object result = app_name ? fn(path.toStdString(), py::arg("app_name") = app_name->toStdString())
                                     : fn(path.toStdString());
        // The type is tested as well as the length, because a two-letter string or a dict with two
        // keys also has length 2.
        if (!(py::isinstance<py::tuple>(result) || py::isinstance<py::list>(result)) || py::len(result) != 2)
            throw core::ValueError("label-map loader must return a pair (maps, notes), got " +
                                   py::str(py::type::of(result).attr("__name__")).cast<std::string>());
        auto pair = py::reinterpret_borrow<py::sequence>(result);
        LabelLoaderResult out;
        py::object maps = pair[0];
        py::object notes = pair[1];
        // None leaves out.maps unset, whereas an empty dict sets it to an empty LabelMapDict, so
        // callers can tell the two apart.
        if (!maps.is_none()) {
            if (!py::isinstance<py::dict>(maps))
                throw core::TypeError("label-map loader returned maps that are not a dict");
            core::LabelMapDict dict;
            // Python dicts iterate in insertion order, which is how the maps keep the loader's
            // order. One bad name or value throws and drops the whole result.
            for (auto [key, value] : maps.cast<py::dict>()) {
                if (!py::isinstance<py::str>(key)) throw core::TypeError("label-map names must be text");
                dict.set(textOf(key, "a label-map name"), python::toNdArray(value));
            }
            out.maps = std::move(dict);
        }
        if (!notes.is_none()) {
            if (!py::isinstance<py::str>(notes)) throw core::TypeError("label-map notes must be text or None");
            out.notes = textOf(notes, "the label-map notes");
        }
        return out;
    } catch (py::error_already_set& e) {
        // Only Python exceptions are translated; the core::TypeError and core::ValueError thrown
        // above pass through unchanged.
        throw python::fromPython(e);
    }
}

}  // namespace

std::optional<core::NdArray> LoaderFunction::callImageLoader(const QString& path) const
{
    // A thread that already holds the GIL makes the call itself: waiting for another thread that
    // needs the same GIL would deadlock. Py_IsInitialized comes first so that the GIL is asked
    // about only once an interpreter exists.
    if (Py_IsInitialized() && PyGILState_Check()) return imageLoaderCall(*this, path);
    // Shared with the calling thread, which may outlive this call when it cannot be stopped.
    auto result = std::make_shared<std::optional<core::NdArray>>();
    // The lambda captures a copy of this LoaderFunction, not `this`, so the callable stays alive
    // even if the original is destroyed meanwhile.
    python::runWithGil([result, function = *this, path] { *result = imageLoaderCall(function, path); });
    return std::move(*result);
}

LabelLoaderResult LoaderFunction::callLabelLoader(const QString& path, const std::optional<QString>& app_name) const
{
    // Same split as in callImageLoader: a direct call with the GIL held, otherwise a hand-over
    // through a shared result.
    if (Py_IsInitialized() && PyGILState_Check()) return labelLoaderCall(*this, path, app_name);
    auto result = std::make_shared<LabelLoaderResult>();
    python::runWithGil([result, function = *this, path, app_name] { *result = labelLoaderCall(function, path, app_name); });
    return std::move(*result);
}

LabelLoaderResult LoaderFunction::callLabelLoaderWithin(const QString& path, const std::optional<QString>& app_name,
                                                        std::chrono::milliseconds limit) const
{
    // Fails before a thread is started, since a held interpreter would only use up the limit.
    // There is no direct path for a caller that holds the GIL, unlike in the two methods above.
    if (std::optional<std::string> held = python::heldText())
        throw python::PythonError("TimeoutError", *held + "; the label-map loader was not run");
    // Shared with the calling thread, which may outlive this call when it cannot be stopped; the
    // copy of this function keeps its callable alive as long.
    auto result = std::make_shared<LabelLoaderResult>();
    const python::TimedOutcome outcome =
        python::runWithTimeLimit([result, function = *this, path, app_name] { *result = labelLoaderCall(function, path, app_name); },
                                 limit);
    const QString late = QStringLiteral("the label-map loader did not return within %1 s").arg(secondsText(limit));
    switch (outcome) {
    case python::TimedOutcome::Finished:
        // As in importScript, the shared result is read only once the call has finished; the other
        // outcomes leave it to the thread that may still write it.
        return std::move(*result);
    case python::TimedOutcome::Stopped:
        throw python::PythonError("TimeoutError", (late + QStringLiteral(" and was stopped")).toStdString());
    case python::TimedOutcome::StillRunning:
        throw python::PythonError("TimeoutError", (late + QStringLiteral("; it was interrupted, but runs on in a call "
                                                                         "outside Python until that returns"))
                                                      .toStdString());
    case python::TimedOutcome::Held:
    case python::TimedOutcome::NeverStarted:
        break;
    }
    // Both remaining cases report what holds Python as of now, or the general text if nothing does
    // any more.
    throw python::PythonError("TimeoutError", python::heldText().value_or("Python stayed busy with another loader call") +
                                                  "; the label-map loader was not run");
}

}  // namespace host
