/*
 * Logs a failure together with the place it came from, for guarded().
 */
#include "core/SlotGuard.h"

#include "core/Logging.h"

TESSARY_LOGGER(lcGuard, "tessary.guard")

namespace core {

void reportUnhandled(const char* where, const QString& message)
{
    logError(lcGuard(), "%s: %s", where, message);
}

}  // namespace core
