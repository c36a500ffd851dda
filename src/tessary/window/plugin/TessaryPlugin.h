#pragma once
// The plugin object the host program finds in the extension library.

#include "host/kit/ExtensionFactory.h"

#include <QObject>

class TessaryPlugin : public QObject, public host::ExtensionFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TESSARY_EXTENSION_FACTORY_IID)
    Q_INTERFACES(host::ExtensionFactory)
public:
    // Loading the plugin is loading the extension's modules: their process-wide set-up runs here.
    TessaryPlugin();
    std::unique_ptr<host::BaseExtension> createExtension() override;
};
