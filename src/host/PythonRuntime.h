#pragma once
// The embedded Python interpreter that runs users' loader scripts. It is started once, on first use,
// and never finalised (NumPy and user modules cannot be unloaded safely). Between calls no thread
// holds the GIL, so any thread may take it.

#include <optional>
#include <string>

namespace host::python {

// Starts the interpreter if it is not running yet; safe to call from any thread, any number of times.
void ensureStarted();

// Starts the interpreter if needed and imports `module`: none on success, otherwise Python's
// error text (e.g. when an extension module cannot resolve the interpreter's symbols).
std::optional<std::string> importModule(const std::string& module);

}  // namespace host::python
