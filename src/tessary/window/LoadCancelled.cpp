/*
 * Shares one text between the exception, the info record and the three-second status bar message,
 * so they read alike; a window without a status bar gets only the record.
 */
#include "window/LoadCancelled.h"

#include "window/Brevant.h"
#include "log/BrevantLog.h"

#include <QStatusBar>

namespace tessary {

namespace {
constexpr char kCancelledText[] = "Loading cancelled: nothing changed.";
constexpr int kStatusTimeoutMs = 3000;
}  // namespace

LoadCancelled::LoadCancelled() : std::runtime_error(kCancelledText) {}

void reportLoadCancelled(BrevantClass& window)
{
    core::logInfo(lcBrevant(), "%s", kCancelledText);
    if (window.statusbar) window.statusbar->showMessage(QString::fromLatin1(kCancelledText), kStatusTimeoutMs);
}

}  // namespace tessary
