#pragma once
// Finding and loading the extension plugin. The plugin library is loaded with global symbol
// visibility: the embedded Python's extension modules (NumPy) resolve the interpreter's symbols
// through the global scope.

#include "host/kit/BaseExtension.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace host {

// Why the extension could not be loaded; what() is the text the host shows.
struct ExtensionLoadError : std::runtime_error { using std::runtime_error::runtime_error; };

// The plugin's file name.
inline constexpr char kExtensionPluginFileName[] = "libtessary_extension.so";
// Environment variable that overrides where the plugin is: a plugin file, or a folder holding it.
inline constexpr char kExtensionPluginVariable[] = "TESSARY_EXTENSION_PLUGIN";

// The plugin path: the override when it is set, otherwise the plugin file in `defaultFolder`
// (the host program passes its own folder). The file need not exist.
QString findExtensionPlugin(const QString& defaultFolder);

// Loads the plugin at `libraryPath` and creates its extension without arguments. The library stays
// loaded for the life of the process (the windows it creates run its code).
// Throws ExtensionLoadError when the file is missing, is no Tessary plugin or creates nothing;
// errors of the extension's constructor reach the caller unchanged.
std::unique_ptr<BaseExtension> loadExtension(const QString& libraryPath);

}  // namespace host
