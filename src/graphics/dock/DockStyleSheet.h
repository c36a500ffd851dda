#pragma once
// Style texts of docks name the classes as "Dock" and "DockLabel". Qt matches type selectors
// against the qualified class name ("graphics--Dock"), so a text is qualified before it is applied.

#include <QString>

class QWidget;

namespace graphics {

QString qualifiedDockStyleSheet(const QString& text);
// Applies `text` (in the unqualified form) as the widget's style sheet.
void applyDockStyleSheet(QWidget* widget, const QString& text);

}  // namespace graphics
