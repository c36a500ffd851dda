/*
 * Turns a caught Python exception into a PythonError with its type name and text, falling back on
 * what() when reading either fails.
 */
#include "host/PythonErrors.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace host::python {

PythonError fromPython(const py::error_already_set& error)
{
    std::string type = "Exception";
    std::string text;
    try {
        type = py::str(error.type().attr("__name__")).cast<std::string>();
        text = py::str(error.value()).cast<std::string>();
    } catch (...) {
        // The type name is kept if only the text could not be read.
        text = error.what();
    }
    return PythonError(type, text);
}

}  // namespace host::python
