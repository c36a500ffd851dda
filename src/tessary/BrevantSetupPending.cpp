// Set-up steps 4 to 7 until the panels, the views and the drop routing land: each does nothing, so
// the staged set-up runs to its end. Remove a body here when its real step is added.
#include "Brevant.h"

namespace tessary {

// label panel
void BrevantClass::setupLabelPanel() {}

// toolbox
void BrevantClass::setupToolbox() {}

// labeler views
void BrevantClass::setupLabelerWidgets() {}

// drop routing
void BrevantClass::setupDragDrop() {}

}  // namespace tessary
