#pragma once
// Global options of the graphics library, read by the widgets when they are created.

#include <QColor>

namespace graphics {

// The "background" option: the default background of graphics views.
QColor backgroundOption();
void setBackgroundOption(const QColor& color);

}  // namespace graphics
