#include "BrevantLog.h"

namespace tessary {

TESSARY_LOGGER(lcBrevant, "Brevant")

}  // namespace tessary
