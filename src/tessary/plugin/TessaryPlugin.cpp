/*
 * Loads the Brevant module at construction, before createExtension can hand out an extension.
 */
#include "TessaryPlugin.h"

#include "Abrenn.h"
#include "Brevant.h"

TessaryPlugin::TessaryPlugin()
{
    tessary::loadBrevantModule();
}

std::unique_ptr<host::BaseExtension> TessaryPlugin::createExtension()
{
    return std::make_unique<tessary::TessaryExtension>();
}
