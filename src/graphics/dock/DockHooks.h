#pragma once
// Hook points through which an application changes the behaviour of every dock object of the
// process. Each hook, when set, runs instead of the library's operation; the library's own
// operation stays reachable through the object's library...() method, so that a hook can add to it.
// Hooks are installed once, on the GUI thread, before docks exist (typically at module load).

#include <functional>

class QCloseEvent;
class QDropEvent;
class QPaintEvent;
class QString;

namespace graphics {

class Dock;
class DockArea;
class DockDrop;
class DockLabel;
class TempAreaWindow;
class VerticalLabel;

struct DockHooks {
    std::function<void(DockDrop&, QDropEvent*)> dropEvent;                          // DockDrop::dropEvent
    std::function<void(DockLabel&)> labelUpdateStyle;                               // DockLabel::updateStyle
    std::function<void(Dock&, const QString& o, bool force)> setOrientation;        // Dock::setOrientation
    std::function<void(DockArea&, Dock&)> floatDock;                                // DockArea::floatDock
    std::function<void(TempAreaWindow&, QCloseEvent*)> tempAreaCloseEvent;          // TempAreaWindow::closeEvent
    std::function<void(Dock&)> dockFloat;                                           // Dock::float_
    std::function<void(VerticalLabel&, QPaintEvent*)> verticalLabelPaintEvent;      // VerticalLabel::paintEvent
};

// The hooks in force for the whole process.
DockHooks& dockHooks();

}  // namespace graphics
