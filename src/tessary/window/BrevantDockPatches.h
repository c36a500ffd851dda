#pragma once
// What the main window module changes in the dock library for the whole process: dock borders and
// titles coloured from the palette of the window that shows them, floating and re-docking that
// give back the layout and the hidden docks, drops and floats ignored for docks outside an area,
// title bars that keep their orientation, and horizontal titles with room for their frame.

#include <QPalette>
#include <QString>

#include <array>

class QWidget;

namespace graphics {
class Dock;
class DockLabel;
}  // namespace graphics

namespace tessary {

// The widget whose palette styles `widget`: the first main window or window up its parent chain,
// else the active window (maybe null).
QWidget* _dock_palette_widget(QWidget* widget);

// (background, text, border) colour names of a title label.
std::array<QString, 3> _dock_label_colors(const graphics::DockLabel& label);

// Recomputes the dock's four border style texts from `palette`; they apply at its next updateStyle().
void _refresh_dock_border_styles(graphics::Dock& dock, const QPalette& palette);

// The title style texts (exposed for their exact form).
QString dockTitleStyle(bool vertical, const QString& background, const QString& text, const QString& border,
                       const QString& fontSize);

// Installs the warning filter and the dock hooks. Part of loadBrevantModule().
void installBrevantDockPatches();

}  // namespace tessary
