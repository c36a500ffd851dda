#pragma once
// The spin-box style that the labeler view and the main window's panels share: every spin box at
// least 22 px high with 18 px wide arrow buttons.

#include <QString>

class QWidget;

namespace tessary {

extern const QString UNIFIED_SPINBOX_STYLE;

// Appends UNIFIED_SPINBOX_STYLE to the widget's own style sheet.
void apply_unified_spinbox_style(QWidget* widget);

}  // namespace tessary
