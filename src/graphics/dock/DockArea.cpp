/*
 * Arranges docks in a tree of split and tab containers under one top container, and keeps floating
 * windows as temporary areas of their own. addDock() serves additions, moves and floating: it
 * picks the container kind for a position, wraps the neighbour or the top in a new container if
 * the kind differs, and inserts the dock there, which also takes it from its old place.
 * saveState() turns the tree into nested nodes, and restoreState() rebuilds it, reusing live docks
 * by name. Temporary areas are listed in the tempAreas of their home and leave that list once
 * empty.
 */
#include "graphics/dock/DockArea.h"

#include "graphics/dock/Dock.h"
#include "graphics/dock/DockDrop.h"
#include "graphics/dock/DockHooks.h"
#include "graphics/dock/SplitContainer.h"
#include "graphics/dock/TabContainer.h"
#include "graphics/dock/TempAreaWindow.h"

#include "core/SlotGuard.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace graphics {

namespace {
// The container kind a position needs, and whether the dock goes before or after its neighbour.
struct Placement {
    const char* container;
    const char* side;
};
// The container gives the axis and the side gives the order along it: "left" is "before" in a
// horizontal split. Names outside these six, "center" included, throw.
Placement placementOf(const QString& position)
{
    if (position == QLatin1String("bottom")) return {"vertical", "after"};
    if (position == QLatin1String("top")) return {"vertical", "before"};
    if (position == QLatin1String("left")) return {"horizontal", "before"};
    if (position == QLatin1String("right")) return {"horizontal", "after"};
    if (position == QLatin1String("above")) return {"tab", "before"};
    if (position == QLatin1String("below")) return {"tab", "after"};
    throw std::invalid_argument("Unknown dock position \"" + position.toStdString() + "\"");
}
bool isEdge(const QString& position)
{
    return position == QLatin1String("left") || position == QLatin1String("right") || position == QLatin1String("top")
        || position == QLatin1String("bottom");
}
}  // namespace

DockArea::DockArea(QWidget* parent, bool temporary_, DockArea* home_)
    : QWidget(parent), home(home_), temporary(temporary_), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    dockdrop = std::make_unique<DockDrop>(this, QSet<QString>{QStringLiteral("left"), QStringLiteral("right"),
                                                               QStringLiteral("top"), QStringLiteral("bottom")});
}

DockArea::~DockArea()
{
    // Floating windows go with the area they came from.
    for (const QPointer<DockArea>& a : std::as_const(tempAreas))
        if (a && a->win) delete a->win;
}

Container* DockArea::makeContainer(const QString& type)
{
    if (type == QLatin1String("vertical")) return new SplitContainer(Qt::Vertical, this);
    if (type == QLatin1String("horizontal")) return new SplitContainer(Qt::Horizontal, this);
    if (type == QLatin1String("tab")) return new TabContainer(this);
    throw std::invalid_argument("Unknown container type \"" + type.toStdString() + "\"");
}

// The new container takes its place next to obj first, and obj then moves into it, so that the
// position in the parent is kept. Without obj it becomes the top container.
Container* DockArea::addContainer(const QString& type, QWidget* obj)
{
    Container* created = makeContainer(type);
    Container* parent = obj ? itemContainer(obj) : this;
    if (!parent) parent = this;
    parent->insert(created->asWidget(), QStringLiteral("before"), obj);
    if (obj) created->insert(obj);
    raiseOverlay();
    return created;
}

Dock* DockArea::addDock(Dock* dock, const QString& position, QWidget* relativeTo)
{
    // Resolved first, so that an unknown position throws before anything is changed.
    const Placement placement = placementOf(position);
    // Temporary areas leave orig_area alone, so a floated dock keeps pointing to the area it came
    // from.
    if (!temporary) dock->orig_area = this;
    Container* container = nullptr;
    QWidget* neighbor = nullptr;
    if (!relativeTo || relativeTo == this) {
        container = topContainer ? asContainer(topContainer) : static_cast<Container*>(this);
    } else {
        container = itemContainer(relativeTo);
        if (!container)
            throw std::invalid_argument("Dock is not contained in a DockArea; cannot add another dock relative to it.");
        neighbor = relativeTo;
    }
    const QString needed = QString::fromLatin1(placement.container);
    // Nothing is nested inside a tab container: a side placement goes beside the whole stack.
    if (needed != container->type() && container->type() == QLatin1String("tab")) {
        neighbor = container->asWidget();
        container = container->container();
    }
    // In a vertical split [A, B], adding C to the right of A wraps A and gives [[A, C], B];
    // without a neighbour the whole top is wrapped and gives [[A, B], C].
    if (needed != container->type())
        container = addContainer(needed, neighbor ? neighbor : topContainer);
    container->insert(dock, QString::fromLatin1(placement.side), neighbor);
    docks.insert(dock->name(), dock);
    raiseOverlay();
    return dock;
}

void DockArea::moveDock(Dock* dock, const QString& position, QWidget* neighbor)
{
    // insert() removes the dock before it looks up the neighbour, so a dock cannot be placed
    // relative to itself.
    if (dock == neighbor) return;
    // A side drop on a tabbed dock goes beside the whole stack.
    if (isEdge(position) && neighbor && neighbor != this) {
        Container* c = itemContainer(neighbor);
        if (c && c->type() == QLatin1String("tab")) neighbor = c->asWidget();
    }
    addDock(dock, position, neighbor);
}

void DockArea::floatDock(Dock& dock)
{
    if (const auto& hook = dockHooks().floatDock) hook(*this, dock);
    else libraryFloatDock(dock);
}

void DockArea::libraryFloatDock(Dock& dock)
{
    DockArea* tempArea = addTempArea();
    tempArea->win->resize(dock.size());
    tempArea->moveDock(&dock, QStringLiteral("top"), nullptr);
}

DockArea* DockArea::addTempArea()
{
    // A temporary area passes the request to its home, so the floating areas stay in one list, one
    // level deep.
    if (home) return home->addTempArea();
    auto* tempArea = new DockArea(nullptr, true, this);
    tempAreas.append(tempArea);
    auto* window = new TempAreaWindow(tempArea);
    tempArea->win = window;
    window->show();
    return tempArea;
}

void DockArea::removeTempArea(DockArea* tempArea)
{
    // Unlisted at once, so that findAll() and saveState() skip the area while its window is still
    // waiting to close.
    tempAreas.removeAll(tempArea);
    // Closed on the next turn: the removal may run inside a move of the window's last dock.
    if (!tempArea || !tempArea->win) return;
    QPointer<QWidget> window = tempArea->win;
    QMetaObject::invokeMethod(
        window, [window] { if (window && window->isVisible()) window->close(); }, Qt::QueuedConnection);
}

// The area holds a single item, so side and neighbour are ignored and the new item replaces the
// top container. As in Container::insert(), the old container collapses last, when the item
// already has its new parent.
void DockArea::insert(QWidget* item, const QString&, QWidget*)
{
    Container* old = itemContainer(item);
    const bool hidden = old ? old->itemHidden(item) : explicitlyHidden(item);
    if (old && old != this) old->takeItem(item);
    if (topContainer && topContainer != item) {
        // The old top container is re-homed by the caller (inside the new one, or closed).
        layout_->removeWidget(topContainer);
        setItemContainer(topContainer, nullptr);
    }
    insertItem(item, 0);
    item->setVisible(!hidden);
    setItemContainer(item, this);
    if (old && old != this && !old->isClosed()) old->apoptose();
}

void DockArea::insertItem(QWidget* item, int)
{
    layout_->addWidget(item);
    topContainer = item;
    raiseOverlay();
}

void DockArea::takeItem(QWidget* item)
{
    // A widget that has already been replaced as top container must not clear its successor.
    if (topContainer != item) return;
    layout_->removeWidget(item);
    topContainer = nullptr;
}

void DockArea::apoptose(bool)
{
    // A top container that still has items ends the call. Otherwise the main area simply stays
    // empty, while a temporary one reports to its home, whose queued call closes the window.
    if (topContainer) {
        Container* top = asContainer(topContainer);
        if (top && top->count() > 0) return;
        topContainer = nullptr;
    }
    if (temporary && home) home->removeTempArea(this);
}

void DockArea::collect(QWidget* obj, Found& found) const
{
    if (!obj) return;
    if (auto* dock = qobject_cast<Dock*>(obj)) {
        found.docks.insert(dock->name(), dock);
        return;
    }
    Container* c = asContainer(obj);
    if (!c) return;
    found.containers.append(c);
    for (int i = 0; i < c->count(); ++i) collect(c->widget(i), found);
}

DockArea::Found DockArea::findAll() const
{
    Found found;
    for (const QPointer<DockArea>& a : tempAreas) {
        if (!a) continue;
        // A temporary area has no temporary areas of its own, so this recursion goes one level
        // down.
        Found inner = a->findAll();
        found.containers.append(inner.containers);
        for (const auto& [name, dock] : inner.docks.items()) found.docks.insert(name, dock);
    }
    collect(topContainer, found);
    return found;
}

void DockArea::clear()
{
    for (const auto& [name, dock] : findAll().docks.items()) dock->close();
}

DockStateNode DockArea::childState(QWidget* obj) const
{
    if (auto* dock = qobject_cast<Dock*>(obj)) return {QStringLiteral("dock"), dock->name(), {}, {}};
    Container* c = asContainer(obj);
    DockStateNode node{c->type(), {}, {}, c->containerState()};
    for (int i = 0; i < c->count(); ++i) node.children.push_back(childState(c->widget(i)));
    return node;
}

DockState DockArea::saveState() const
{
    DockState state;
    if (topContainer) state.main = childState(topContainer);
    for (const QPointer<DockArea>& a : tempAreas)
        if (a && a->win) state.floats.push_back({a->saveState(), a->win->geometry()});
    return state;
}

// Rebuilds node below root, depth first. Docks that are placed are removed from available, so that
// restoreState() is left with the docks the state does not mention.
void DockArea::buildFromState(const DockStateNode& node, DockMap& available, Container* root, MissingDock missing)
{
    QWidget* obj = nullptr;
    if (node.type == QLatin1String("dock")) {
        Dock* dock = available.value(node.name);
        if (!dock) {
            switch (missing) {
            case MissingDock::Error:
                throw std::runtime_error("Cannot restore dock state; no dock with name \"" + node.name.toStdString()
                                         + "\"");
            case MissingDock::Create: dock = new Dock(node.name); break;
            case MissingDock::Ignore: return;
            }
        }
        available.remove(node.name);
        obj = dock;
    } else {
        obj = makeContainer(node.type)->asWidget();
    }
    // Attached before its children are built, because a dock finds its area by climbing from its
    // container to the top.
    root->insert(obj, QStringLiteral("after"));
    if (node.type == QLatin1String("dock")) return;
    Container* c = asContainer(obj);
    // In the apoptose(false) that follows, a container left empty closes without collapsing root,
    // which may still be waiting for further children. close() deletes later, so c can still be
    // asked whether it is closed.
    for (const DockStateNode& child : node.children) buildFromState(child, available, c, missing);
    // Missing docks can leave a container with one item or none.
    c->apoptose(false);
    if (!c->isClosed()) c->restoreContainerState(node.state);
}

namespace {
void collectDockNames(const DockStateNode& node, QStringList& names)
{
    if (node.type == QLatin1String("dock")) names.append(node.name);
    for (const DockStateNode& child : node.children) collectDockNames(child, names);
}
void collectDockNames(const DockState& state, QStringList& names)
{
    if (state.main) collectDockNames(*state.main, names);
    for (const FloatingDockState& f : state.floats) collectDockNames(f.state, names);
}
}  // namespace

// The order matters: take stock of the tree, check the names, build the new layout out of the live
// docks, place the docks left over, and then remove what the old layout left empty.
void DockArea::restoreState(const DockState& state, MissingDock missing, const QString& extra)
{
    Found found = findAll();
    // A state that cannot be restored is refused before anything moves.
    if (missing == MissingDock::Error) {
        QStringList names;
        collectDockNames(state, names);
        for (const QString& name : std::as_const(names))
            if (!found.docks.contains(name))
                throw std::runtime_error("Cannot restore dock state; no dock with name \"" + name.toStdString() + "\"");
    }
    // A copy, because the temporary areas created below are appended to tempAreas and emptied ones
    // leave it while docks move.
    const QList<QPointer<DockArea>> oldTemps = tempAreas;
    QList<QPointer<QWidget>> oldContainers;
    for (Container* c : found.containers) oldContainers.append(c->asWidget());

    if (state.main) buildFromState(*state.main, found.docks, this, missing);
    for (const FloatingDockState& f : state.floats) {
        DockArea* tempArea = addTempArea();
        if (f.state.main) tempArea->buildFromState(*f.state.main, found.docks, tempArea, missing);
        tempArea->win->setGeometry(f.geometry);
        // If the state placed no dock here, for instance because missing ones are ignored, the
        // area removes itself again.
        tempArea->apoptose();
    }
    // Docks the state does not name: "float" gives each its own window, another value is taken as
    // a position in this area.
    for (const auto& [name, dock] : found.docks.items()) {
        if (extra == QLatin1String("float")) addTempArea()->addDock(dock, QStringLiteral("below"));
        else moveDock(dock, extra, nullptr);
    }
    // The old containers are empty now, unless the state had no layout to take their docks.
    for (const QPointer<QWidget>& w : oldContainers)
        if (Container* c = w ? asContainer(w) : nullptr; c && !c->isClosed() && c->count() == 0) c->close();
    // Floating areas from before the call go if they ended up without docks; the others keep their
    // windows.
    for (const QPointer<DockArea>& a : oldTemps)
        if (a) a->apoptose();
}

void DockArea::raiseOverlay() { dockdrop->raiseOverlay(); }

void DockArea::resizeEvent(QResizeEvent* event)
{
    dockdrop->resizeOverlay(size());
    QWidget::resizeEvent(event);
}

void DockArea::dragEnterEvent(QDragEnterEvent* event) { dockdrop->dragEnterEvent(event); }
void DockArea::dragMoveEvent(QDragMoveEvent* event) { dockdrop->dragMoveEvent(event); }
void DockArea::dragLeaveEvent(QDragLeaveEvent* event) { dockdrop->dragLeaveEvent(event); }
void DockArea::dropEvent(QDropEvent* event)
{
    // No reporter is passed, so an exception from the drop is written to the log under this name.
    core::guarded("DockArea.dropEvent", [&] { dockdrop->dropEvent(event); });
}

}  // namespace graphics
