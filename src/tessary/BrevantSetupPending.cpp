// Set-up step 7 until the drop routing lands: it does nothing, so the staged set-up runs to its
// end. Remove the body here when the real step is added.
#include "Brevant.h"

namespace tessary {

// drop routing
void BrevantClass::setupDragDrop() {}

}  // namespace tessary
