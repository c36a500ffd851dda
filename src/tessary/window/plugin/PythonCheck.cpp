// A probe the host (and the tests) can call in the loaded plugin: NumPy's extension modules resolve
// the interpreter's symbols only when the plugin was loaded with global symbol visibility.

#include "host/python/PythonRuntime.h"

#include <QtGlobal>

#include <cstring>

// Imports numpy from the plugin's code. Returns 0 when it imports; otherwise 1, with Python's error
// text copied (truncated, NUL-terminated) into `message` when it is given.
extern "C" Q_DECL_EXPORT int tessary_plugin_import_numpy(char* message, int size)
{
    const auto error = host::python::importModule("numpy");
    if (!error) return 0;
    if (message && size > 0) {
        std::strncpy(message, error->c_str(), static_cast<std::size_t>(size) - 1);
        message[size - 1] = '\0';
    }
    return 1;
}
