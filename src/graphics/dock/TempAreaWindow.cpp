/*
 * Turns the closing of a floating window into the return of its docks: closeEvent() runs the
 * registered hook or else libraryCloseEvent(), which moves the docks, empties the area and lets
 * the window close.
 */
#include "graphics/dock/TempAreaWindow.h"

#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockHooks.h"

#include "core/SlotGuard.h"

#include <QGridLayout>

namespace graphics {

TempAreaWindow::TempAreaWindow(DockArea* area, QWidget* parent) : QWidget(parent), dockarea(area)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
}

void TempAreaWindow::closeEvent(QCloseEvent* event)
{
    const bool done = core::guarded("TempAreaWindow.closeEvent", [&] {
        if (const auto& hook = dockHooks().tempAreaCloseEvent) hook(*this, event);
        else libraryCloseEvent(event);
    });
    if (!done) QWidget::closeEvent(event);   // the window closes even when returning its docks failed
}

void TempAreaWindow::libraryCloseEvent(QCloseEvent* event)
{
    // The moves come before clear(), so that docks with an orig_area have left this area by then.
    // A dock without one stays for clear().
    for (const auto& [name, dock] : dockarea->findAll().docks.items())
        if (dock->orig_area) dock->orig_area->addDock(dock);
    dockarea->clear();
    dockarea->apoptose();
    QWidget::closeEvent(event);
}

}  // namespace graphics
