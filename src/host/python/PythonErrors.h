#pragma once
// Python failures as C++ errors whose text is Python's str(exc), the text users see in message
// boxes and on the status bar; an exception without text (a bare assert, "raise ValueError()") gives
// its type name instead, so that a message never ends in nothing.

#include <stdexcept>
#include <string>

namespace pybind11 { class error_already_set; }

namespace host::python {

struct PythonError : std::runtime_error {
    PythonError(std::string typeName, const std::string& text)
        : std::runtime_error(text), type(std::move(typeName)) {}
    std::string type;  // the exception class name, e.g. "NotImplementedError"
};

// Converts a caught Python exception; the GIL must be held.
PythonError fromPython(const pybind11::error_already_set& error);

}  // namespace host::python
