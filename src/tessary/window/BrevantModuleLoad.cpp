// What loading the main window module sets up once per process: the graphics library's
// "background" option and the dock behaviours.
#include "window/Brevant.h"

#include "window/BrevantDockPatches.h"
#include "dialogs/DialogLoadImg/Dorvel.h"
#include "graphics/GraphicsOptions.h"

#include <mutex>

namespace tessary {

void loadBrevantModule()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The modules the window module brings in set up first, as importing them would.
        loadDorvelModule();
        // #151515 at an alpha of 60 (#1515153c).
        graphics::setBackgroundOption(QColor(0x15, 0x15, 0x15, 60));
        installBrevantDockPatches();
    });
}

}  // namespace tessary
