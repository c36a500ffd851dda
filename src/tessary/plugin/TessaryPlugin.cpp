#include "TessaryPlugin.h"

#include "Abrenn.h"

std::unique_ptr<host::BaseExtension> TessaryPlugin::createExtension()
{
    return std::make_unique<tessary::TessaryExtension>();
}
