#pragma once
// Runtime warnings of the dock library, with filters that silence chosen ones. A warning names the
// library module that issues it ("graphics.dock.Container", ...); a filter silences a warning when
// its message pattern matches the start of the text and its module pattern the start of the module.

#include <QRegularExpression>
#include <QString>

namespace graphics {

// Adds a process-wide filter that ignores matching warnings.
void ignoreDockWarnings(const QString& messagePattern, const QString& modulePattern);

// Whether a warning with this text from this module would be shown.
bool dockWarningShown(const QString& module, const QString& message);

// Issues the warning to the log unless a filter silences it.
void dockWarning(const QString& module, const QString& message);

}  // namespace graphics
