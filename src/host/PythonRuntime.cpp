#include "host/PythonRuntime.h"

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

}  // namespace host::python
