/*
 * Holds the process's one set of hooks, created on first use.
 */
#include "graphics/dock/DockHooks.h"

namespace graphics {

DockHooks& dockHooks()
{
    static DockHooks hooks;
    return hooks;
}

}  // namespace graphics
