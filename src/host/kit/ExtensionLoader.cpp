/*
 * Turns a folder or an environment override into a plugin path, then loads that library and has
 * its factory create the extension. Each stage of loading has its own ExtensionLoadError with the
 * path in it, so the text tells a missing file from a library that fails to load, one with another
 * interface and a factory that returns nothing.
 */
#include "host/kit/ExtensionLoader.h"

#include "host/kit/ExtensionFactory.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace host {

namespace {
std::string text(const QString& s)
{
    return s.toStdString();
}
}  // namespace

QString findExtensionPlugin(const QString& defaultFolder)
{
    const QString override = qEnvironmentVariable(kExtensionPluginVariable);
    const QString location = override.isEmpty() ? defaultFolder : override;
    const QFileInfo info(location);
    // An override that is not an existing folder counts as the plugin file itself, so a mistyped
    // path is reported as given by loadExtension().
    if (!override.isEmpty() && !info.isDir()) return info.absoluteFilePath();
    return QDir(location).absoluteFilePath(QString::fromLatin1(kExtensionPluginFileName));
}

std::unique_ptr<BaseExtension> loadExtension(const QString& libraryPath)
{
    if (!QFileInfo(libraryPath).isFile())
        throw ExtensionLoadError("extension plugin not found: " + text(libraryPath));

    // Destroying a QPluginLoader does not unload its library, so this local may go out of scope
    // while the extension lives on.
    QPluginLoader loader(libraryPath);
    // The hint must be set before instance(), which does the loading.
    loader.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    QObject* instance = loader.instance();
    if (!instance)
        throw ExtensionLoadError("cannot load extension plugin " + text(libraryPath) + ": " + text(loader.errorString()));
    auto* factory = qobject_cast<ExtensionFactory*>(instance);
    if (!factory)
        throw ExtensionLoadError("not a Tessary extension plugin: " + text(libraryPath));
    std::unique_ptr<BaseExtension> extension = factory->createExtension();
    if (!extension)
        throw ExtensionLoadError("extension plugin created no extension: " + text(libraryPath));
    return extension;
}

}  // namespace host
