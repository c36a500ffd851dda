#pragma once
// The interface an extension plugin exports: the host loads the plugin library and asks it to create
// the extension object (without arguments).

#include "host/kit/BaseExtension.h"

#include <QtPlugin>

#include <memory>

namespace host {

class ExtensionFactory {
public:
    virtual ~ExtensionFactory() = default;
    virtual std::unique_ptr<BaseExtension> createExtension() = 0;
};

}  // namespace host

#define TESSARY_EXTENSION_FACTORY_IID "org.tessary.host.ExtensionFactory/1.0"
Q_DECLARE_INTERFACE(host::ExtensionFactory, TESSARY_EXTENSION_FACTORY_IID)
