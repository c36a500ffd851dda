#pragma once
// The logger of the main window module, shared by all of its sources (category "Brevant").
// Records come from the GUI thread and from the background image loader alike.

#include "core/Logging.h"

namespace tessary {

TESSARY_DECLARE_LOGGER(lcBrevant)

}  // namespace tessary
