/*
 * Routes scene events through optional hooks before the base view box sees them. Press, move,
 * release and wheel reach the base class only when their hook is unset or returns false, while
 * hover and ungrab events reach it in either case. The hooks run inside core::guarded, so a
 * returned answer is carried out through a captured local. Context menu events are not passed to
 * the base class; they are accepted or ignored here.
 */
#include "host/plot/ToolViewBox.h"

#include "core/SlotGuard.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>

namespace host {

namespace {

// Runs a tool handler at the event boundary; a failing handler counts as having taken the event.
template <class Event> bool offer(const std::function<bool(Event*)>& handler, Event* event, const char* where)
{
    if (!handler) return false;
    // Starts true so that a handler that throws before the assignment still keeps the base class
    // from panning or zooming on the same event.
    bool taken = true;
    core::guarded(where, [&] { taken = handler(event); });
    return taken;
}

}  // namespace

ToolViewBox::ToolViewBox(QGraphicsItem* parent) : graphics::ViewBox(parent)
{
    // Qt sends hover events only to items that ask for them; without this onHover and onHoverLeave
    // would not be called.
    setAcceptHoverEvents(true);
}

void ToolViewBox::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (offer(onMousePress, event, "ToolViewBox::mousePressEvent")) event->accept();
    else graphics::ViewBox::mousePressEvent(event);
}

void ToolViewBox::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (offer(onMouseMove, event, "ToolViewBox::mouseMoveEvent")) event->accept();
    else graphics::ViewBox::mouseMoveEvent(event);
}

void ToolViewBox::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (offer(onMouseRelease, event, "ToolViewBox::mouseReleaseEvent")) event->accept();
    else graphics::ViewBox::mouseReleaseEvent(event);
}

void ToolViewBox::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    if (offer(onWheel, event, "ToolViewBox::wheelEvent")) event->accept();
    else graphics::ViewBox::wheelEvent(event);
}

void ToolViewBox::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (onHover) core::guarded("ToolViewBox::hoverMoveEvent", [&] { onHover(event->scenePos()); });
    graphics::ViewBox::hoverMoveEvent(event);
}

void ToolViewBox::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (onHoverLeave) core::guarded("ToolViewBox::hoverLeaveEvent", [&] { onHoverLeave(); });
    graphics::ViewBox::hoverLeaveEvent(event);
}

void ToolViewBox::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    // Starts false, unlike in offer: a hook that fails leaves the event ignored. A request from
    // the keyboard skips the hook.
    bool taken = false;
    if (onContextMenu && event->reason() == QGraphicsSceneContextMenuEvent::Mouse)
        core::guarded("ToolViewBox::contextMenuEvent", [&] { taken = onContextMenu(); });
    if (taken) event->accept();
    else event->ignore();
}

void ToolViewBox::ungrabMouseEvent(QEvent* event)
{
    if (onMouseUngrab) core::guarded("ToolViewBox::ungrabMouseEvent", [&] { onMouseUngrab(); });
    graphics::ViewBox::ungrabMouseEvent(event);
}

}  // namespace host
