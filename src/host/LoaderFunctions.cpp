/*
 * Imports users' Python loader scripts and calls the functions they define. load_functions takes
 * one script or a folder, starts the interpreter and runs each usable script through importScript,
 * which returns the script's own functions with their source text. Each function is kept as a
 * LoaderFunction whose Python callable sits behind a type-erased shared pointer. callImageLoader
 * and callLabelLoader later call it with a path and check the shape or type of what comes back.
 * Code that touches Python objects takes the GIL first and turns Python exceptions into
 * PythonError before letting it go.
 */
#include "host/LoaderFunctions.h"

#include "core/Errors.h"
#include "host/PythonArrays.h"
#include "host/PythonErrors.h"
#include "host/PythonRuntime.h"

#include <QDir>
#include <QFileInfo>

#include <pybind11/embed.h>
#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace host {

namespace {

// Imports one script as a private module (never visible in sys.modules once imported, so a script
// called numpy.py cannot replace NumPy) and lists the functions the script itself defines.
constexpr const char* kImporterSource = R"PY(
import ast, itertools, sys, types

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
    lines = text.splitlines(keepends=True)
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
    return [(name, fn, source) for name, (fn, source) in found.items()]
)PY";

// Called with the GIL held. Deliberately never destroyed: the interpreter is never finalised, and a
// static py::object would be released at exit without the GIL.
py::object& importer()
{
    static py::object* function = [] {
        // This dict becomes the globals of import_script, so the function keeps it alive, and with
        // it the counter that makes each private module name unique.
        py::dict scope;
        scope["__builtins__"] = py::module_::import("builtins");
        py::exec(kImporterSource, scope);
        return new py::object(scope["import_script"]);
    }();
    return *function;
}

// The last copy of the pointer may go on a thread that does not hold the GIL, so the deleter takes
// it before dropping the Python reference.
std::shared_ptr<void> holdCallable(py::object function)
{
    auto* held = new py::object(std::move(function));
    return std::shared_ptr<void>(held, [](void* p) {
        py::gil_scoped_acquire gil;
        delete static_cast<py::object*>(p);
    });
}

}  // namespace

// Keeps pybind11 types out of LoaderFunction's own interface: make() stores the callable as a void
// pointer, and callable() casts it back to the same type holdCallable allocated.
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

// Runs the script's top level, so whatever it raises, a syntax error included, leaves here as a
// PythonError. Functions come in the order of their last definition: a script that defines a, b
// and then a again yields b, a.
LoadedModule importScript(const QString& filePath, const QString& moduleName)
{
    // Taken outside the try block, so that it is still held while the handler reads the Python
    // exception and while the local Python objects are released.
    py::gil_scoped_acquire gil;
    try {
        py::list found = importer()(filePath.toStdString(), moduleName.toStdString());
        LoadedModule module{moduleName, {}};
        for (py::handle item : found) {
            auto entry = item.cast<py::tuple>();
            // Each entry is (name, function, source), hence index 2 before index 1. The source
            // text starts at the first decorator, if there is one.
            module.functions.push_back(LoaderFunctionAccess::make(
                moduleName, QString::fromStdString(entry[0].cast<std::string>()),
                QString::fromStdString(entry[2].cast<std::string>()), py::reinterpret_borrow<py::object>(entry[1])));
        }
        return module;
    } catch (py::error_already_set& e) {
        throw python::fromPython(e);
    }
}

// Gives the file name without its folder, as in "my-loader.py: not a usable module name".
QString failureLine(const QFileInfo& file, const QString& text)
{
    return file.fileName() + QStringLiteral(": ") + text;
}

}  // namespace

// Accepts letters of any script, digits and underscores, with no digit in front: "_raw2" passes,
// "2d" and "my-loader" do not. The name "default" is refused as well.
bool isValidLoaderModuleName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("default")) return false;
    if (!(name[0].isLetter() || name[0] == QLatin1Char('_'))) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) return false;
    return true;
}

// Returns no value when the path is empty, missing, or neither a file nor a folder. A single
// script's error is thrown to the caller, whereas in a folder it becomes a line in `failures`
// (which may be null) and the other scripts are still loaded.
std::optional<LoadedFunctions> load_functions(const QString& path, QStringList* failures)
{
    const QFileInfo target(path);
    // Checked before ensureStarted(), so a wrong path does not start Python.
    if (path.isEmpty() || !target.exists()) return std::nullopt;
    python::ensureStarted();

    LoadedFunctions result;
    if (target.isFile()) {
        // A script named directly does not go through isValidLoaderModuleName; that check applies
        // to folders only.
        LoadedModule module = importScript(target.absoluteFilePath(), target.completeBaseName());
        if (!module.functions.empty()) result.modules.push_back(std::move(module));
        return result;
    }
    if (!target.isDir()) return std::nullopt;

    // Subfolders are not searched. Sorting by name fixes the order of the modules in the result.
    const QFileInfoList scripts =
        QDir(path).entryInfoList({QStringLiteral("*.py")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& script : scripts) {
        // Only the last suffix is cut: "a.b.py" gives "a.b", which the check then refuses for its
        // dot.
        const QString moduleName = script.completeBaseName();
        if (!isValidLoaderModuleName(moduleName)) {
            if (failures) *failures << failureLine(script, QStringLiteral("not a usable module name"));
            continue;
        }
        try {
            LoadedModule module = importScript(script.absoluteFilePath(), moduleName);
            // A script that defines no functions of its own is left out without counting as a
            // failure.
            if (!module.functions.empty()) result.modules.push_back(std::move(module));
        } catch (const std::exception& e) {
            if (failures) *failures << failureLine(script, QString::fromUtf8(e.what()));
        }
    }
    return result;
}

// The pointer leads into the `functions` vector, so it holds only while that vector is neither
// changed nor destroyed. Null means there is no such function.
const LoaderFunction* LoadedModule::function(const QString& functionName) const
{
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

// Returns the first module of that name, or null. The pointer is valid only as long as the
// `modules` vector stays unchanged.
const LoadedModule* LoadedFunctions::module(const QString& name) const
{
    for (const auto& m : modules)
        if (m.name == name) return &m;
    return nullptr;
}

const LoaderFunction* LoadedFunctions::function(const QString& moduleName, const QString& functionName) const
{
    const LoadedModule* m = module(moduleName);
    return m ? m->function(functionName) : nullptr;
}

QStringList LoadedFunctions::moduleNames() const
{
    QStringList names;
    for (const auto& m : modules) names << m.name;
    return names;
}

namespace {

// A shape of (480, 640) or (480, 640, 3) passes, (480, 640, 2) is refused. Only the number of axes
// and the channel count are checked.
core::NdArray checkedImage(const core::NdArray& image)
{
    const bool is2d = image.ndim() == 2;
    const bool is3d = image.ndim() == 3 && (image.dim(2) == 1 || image.dim(2) == 3 || image.dim(2) == 4);
    if (!is2d && !is3d)
        throw core::ValueError("image loader returned an array of shape " + image.shapeText().toStdString() +
                               "; expected (H, W) or (H, W, C) with 1, 3 or 4 channels");
    return image;
}

}  // namespace

// A loader that returns None gives no value, which is not an error; an unsuitable array throws.
std::optional<core::NdArray> LoaderFunction::callImageLoader(const QString& path) const
{
    // Declared before `result`, so the Python object is released while the GIL is still held.
    py::gil_scoped_acquire gil;
    try {
        py::object result = LoaderFunctionAccess::callable(*this)(path.toStdString());
        if (result.is_none()) return std::nullopt;
        return checkedImage(python::toNdArray(result));
    } catch (py::error_already_set& e) {
        throw python::fromPython(e);
    }
}

LabelLoaderResult LoaderFunction::callLabelLoader(const QString& path, const std::optional<QString>& app_name) const
{
    py::gil_scoped_acquire gil;
    try {
        py::object& fn = LoaderFunctionAccess::callable(*this);
        // The keyword is passed only when a name is given, so a loader without an app_name
        // parameter can still be called when there is none.
        py::object result = app_name ? fn(path.toStdString(), py::arg("app_name") = app_name->toStdString())
                                     : fn(path.toStdString());
        // The type is checked as well as the length: a two-character string also has length 2 but
        // is no pair.
        if (!(py::isinstance<py::tuple>(result) || py::isinstance<py::list>(result)) || py::len(result) != 2)
            throw core::ValueError("label-map loader must return a pair (maps, notes), got " +
                                   py::str(py::type::of(result).attr("__name__")).cast<std::string>());
        auto pair = py::reinterpret_borrow<py::sequence>(result);
        LabelLoaderResult out;
        py::object maps = pair[0];
        py::object notes = pair[1];
        // None leaves out.maps untouched, while an empty dict is stored as an empty set of maps.
        if (!maps.is_none()) {
            if (!py::isinstance<py::dict>(maps))
                throw core::TypeError("label-map loader returned maps that are not a dict");
            // Filled completely before it is moved into the result; a bad name or array throws and
            // nothing partial is returned.
            core::LabelMapDict dict;
            for (auto [key, value] : maps.cast<py::dict>()) {
                if (!py::isinstance<py::str>(key)) throw core::TypeError("label-map names must be text");
                dict.set(QString::fromStdString(key.cast<std::string>()), python::toNdArray(value));
            }
            out.maps = std::move(dict);
        }
        if (!notes.is_none()) {
            if (!py::isinstance<py::str>(notes)) throw core::TypeError("label-map notes must be text or None");
            out.notes = QString::fromStdString(notes.cast<std::string>());
        }
        return out;
    } catch (py::error_already_set& e) {
        throw python::fromPython(e);
    }
}

}  // namespace host
