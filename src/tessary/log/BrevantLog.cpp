/*
 * Sets up the module's logger and turns an action down by showing a text, then recording it.
 */
#include "log/BrevantLog.h"

#include "core/Prompts.h"

#include <QString>

namespace tessary {

TESSARY_LOGGER(lcBrevant, "Brevant")

void refuseWithWarning(QWidget* parent, const QString& text)
{
    core::warningBox(parent, QStringLiteral("Warning"), text);
    core::logDebug(lcBrevant(), "%s", text);
}

}  // namespace tessary
