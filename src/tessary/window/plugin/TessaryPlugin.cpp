/*
 * Runs the modules' set-up in the plugin's constructor, so it precedes any createExtension() call.
 */
#include "window/plugin/TessaryPlugin.h"

#include "window/Abrenn.h"
#include "window/Brevant.h"

TessaryPlugin::TessaryPlugin()
{
    tessary::loadBrevantModule();
}

std::unique_ptr<host::BaseExtension> TessaryPlugin::createExtension()
{
    return std::make_unique<tessary::TessaryExtension>();
}
