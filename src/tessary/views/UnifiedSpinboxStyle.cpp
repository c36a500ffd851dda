/*
 * Holds the shared spin-box rules and adds them to a widget's style.
 */
#include "tessary/views/UnifiedSpinboxStyle.h"

#include <QWidget>

namespace tessary {

const QString UNIFIED_SPINBOX_STYLE = QStringLiteral(
    "\n"
    "QSpinBox, QDoubleSpinBox {\n"
    "    min-height: 22px;\n"
    "}\n"
    "QSpinBox::up-button, QDoubleSpinBox::up-button,\n"
    "QSpinBox::down-button, QDoubleSpinBox::down-button {\n"
    "    width: 18px;\n"
    "    min-width: 18px;\n"
    "}\n");

// Existing rules stay in front; each call appends the text again. The widget must not be null.
void apply_unified_spinbox_style(QWidget* widget) { widget->setStyleSheet(widget->styleSheet() + UNIFIED_SPINBOX_STYLE); }

}  // namespace tessary
