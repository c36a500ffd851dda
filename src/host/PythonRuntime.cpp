#include "host/PythonRuntime.h"

#include "host/PythonErrors.h"

#include <pybind11/embed.h>

#include <mutex>

namespace py = pybind11;

namespace host::python {

void ensureStarted()
{
    static std::once_flag started;
    std::call_once(started, [] {
        if (Py_IsInitialized()) return;  // an embedding host already runs one
        py::initialize_interpreter(/*init_signal_handlers=*/false);
        // Hand the GIL back: callers take it with gil_scoped_acquire around each use.
        PyEval_SaveThread();
    });
}

std::optional<std::string> importModule(const std::string& module)
{
    ensureStarted();
    py::gil_scoped_acquire gil;
    try {
        py::module_::import(module.c_str());
        return std::nullopt;
    } catch (py::error_already_set& e) {
        return fromPython(e).what();
    }
}

}  // namespace host::python
