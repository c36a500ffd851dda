// Set-up steps 6 and 7 until the views and the drop routing land: each does nothing, so
// the staged set-up runs to its end. Remove a body here when its real step is added.
#include "Brevant.h"

namespace tessary {

// labeler views
void BrevantClass::setupLabelerWidgets() {}

// drop routing
void BrevantClass::setupDragDrop() {}

}  // namespace tessary
