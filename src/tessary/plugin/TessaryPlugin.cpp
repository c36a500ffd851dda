#include "TessaryPlugin.h"

std::unique_ptr<host::BaseExtension> TessaryPlugin::createExtension()
{
    return nullptr;  // the extension entry is added with the extension module
}
