// Set-up steps 1 to 3 of the main window: the dock area, the status bar and the six docks, and the
// dock colours that follow the window's palette.
#include "window/Brevant.h"

#include "window/ElidingStatusBar.h"

#include "window/BrevantDockPatches.h"
#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockDrop.h"
#include "graphics/dock/DockLabel.h"
#include "core/SlotGuard.h"
#include "utils/lumbrex.h"

#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace tessary {

// Has to run before setupDocks(), which passes dock_area to the docks it creates and then places
// them in it.
void BrevantClass::setupDockArea()
{
    dock_area = new graphics::DockArea(this);
    setCentralWidget(dock_area);
    dock_area->setContextMenuPolicy(Qt::PreventContextMenu);
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("Tessary"));
    setWindowIcon(getIcon(QStringLiteral("windowIcon")));
    // The zero-delay timer runs _setup_lumbrex() once control is back in the event loop, not
    // inside this step. With the window as context object, Qt drops the call if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        core::guarded("BrevantClass._setup_lumbrex", [this] { _setup_lumbrex(); });
    });
}

void BrevantClass::_setup_lumbrex()
{
    // A second call keeps the manager already made, and without a dock area none is made.
    if (!dock_area || _dock_collapse_mgr) return;
    _dock_collapse_mgr = std::make_unique<DockCollapseIndicatorManager>(dock_area);
}

void BrevantClass::setupStatusBar()
{
    statusbar = new ElidingStatusBar(this);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(statusbar);
    statusbar->setStyleSheet(QStringLiteral("background-color: #16825d;color: #ffffff;font-size: 9pt;"));
    statusbar->showMessage(QStringLiteral("Ready"), 3000);
    status_label_percent = new QLabel(this);
    status_data_shape = new QLabel(this);
    status_mouse_pos = new QLabel(this);
    status_pixel_value_pos = new QLabel(this);
    // Permanent widgets line up at the right end in the order they are added, and temporary
    // messages do not cover them.
    statusbar->addPermanentWidget(status_mouse_pos);
    statusbar->addPermanentWidget(status_pixel_value_pos);
    statusbar->addPermanentWidget(status_label_percent);
    statusbar->addPermanentWidget(status_data_shape);
}

void BrevantClass::setupDocks()
{
    const auto options = [](QSize size, std::optional<bool> closable) {
        graphics::Dock::Options o;
        o.size = size;
        // An empty `closable` keeps the default of Dock::Options, as the three reference docks do.
        if (closable) o.closable = *closable;
        o.autoOrientation = false;
        o.hideTitle = true;
        return o;
    };
    dock_left = new graphics::Dock(QStringLiteral("Label variables"), options({314, 600}, false), dock_area);
    // Equal maximum and minimum pin the width at 314; dock_top's height is pinned at 85 the same
    // way.
    dock_left->setMaximumWidth(314);
    dock_left->setMinimumWidth(314);
    dock_top = new graphics::Dock(QStringLiteral("Tools"), options({600, 80}, false), dock_area);
    dock_top->setMaximumHeight(85);
    dock_top->setMinimumHeight(85);
    dock_a = new graphics::Dock(QStringLiteral("Image"), options({300, 300}, false), dock_area);
    dock_b = new graphics::Dock(QStringLiteral("Reference 1"), options({300, 300}, std::nullopt), dock_area);
    dock_c = new graphics::Dock(QStringLiteral("Reference 2"), options({300, 300}, std::nullopt), dock_area);
    dock_d = new graphics::Dock(QStringLiteral("Reference 3"), options({300, 300}, std::nullopt), dock_area);

    // Each call after the first names a neighbour that an earlier call added, so the order
    // matters. The result is dock_left beside a column with dock_top above the image docks: dock_a
    // and dock_b side by side, dock_d under dock_a and dock_c under dock_b.
    dock_area->addDock(dock_left, QStringLiteral("left"));
    dock_area->addDock(dock_top, QStringLiteral("right"), dock_left);
    dock_area->addDock(dock_a, QStringLiteral("bottom"), dock_top);
    dock_area->addDock(dock_b, QStringLiteral("right"), dock_a);
    dock_area->addDock(dock_d, QStringLiteral("bottom"), dock_a);
    dock_area->addDock(dock_c, QStringLiteral("bottom"), dock_b);

    dock_b->setVisible(false);
    dock_d->setVisible(false);
    dock_c->setVisible(false);

    for (graphics::Dock* dock : {dock_a, dock_b, dock_c, dock_d})
        dock->dockdrop->addAllowedArea({QStringLiteral("center")});

    _apply_dock_theme();
    // The manager is made from a timer, so it may not exist yet at this point.
    if (_dock_collapse_mgr) _dock_collapse_mgr->refresh();
}

void BrevantClass::_apply_dock_theme()
{
    const QPalette current = palette();
    for (graphics::Dock* dock : {dock_left, dock_top, dock_a, dock_b, dock_c, dock_d}) {
        // A palette change can reach changeEvent() before setupDocks() has made the docks.
        if (!dock) continue;
        // The border texts must be rewritten before updateStyle() applies them; the other way
        // round, the dock would keep the old colours until its next update.
        _refresh_dock_border_styles(*dock, current);
        dock->updateStyle();
        if (dock->label) dock->label->updateStyle();
    }
}

void BrevantClass::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) _apply_dock_theme();
}

}  // namespace tessary
