#include "host/python/PythonErrors.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace host::python {

PythonError fromPython(const py::error_already_set& error)
{
    std::string type = "Exception";
    std::string text;
    try {
        type = py::str(error.type().attr("__name__")).cast<std::string>();
    } catch (...) {
    }
    try {
        text = py::str(error.value()).cast<std::string>();
    } catch (...) {
        // str(exc) itself failed or gave text that is not valid Unicode: the type names the failure.
    }
    // "raise ValueError()" and a bare assert have no text of their own; the type is what tells.
    if (text.empty()) text = type;
    return PythonError(type, text);
}

}  // namespace host::python
