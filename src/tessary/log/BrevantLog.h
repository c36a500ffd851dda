#pragma once
// The logger of the main window module, shared by all of its sources (category "Brevant").
// Records come from the GUI thread and from the background image loader alike.

#include "core/Logging.h"

class QString;
class QWidget;

namespace tessary {

TESSARY_DECLARE_LOGGER(lcBrevant)

// How the window turns down an action: `text` in a "Warning" box over `parent`, and the same text
// as a debug record. GUI thread only.
void refuseWithWarning(QWidget* parent, const QString& text);

}  // namespace tessary
