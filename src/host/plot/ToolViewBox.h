#pragma once
// A view box that offers its mouse, wheel and hover events to the labeling tools first; what the
// tools leave goes to the view box's own panning and zooming. The tools also decide whether a
// context menu may open over the image, and hear when the view box loses the mouse grab.

#include "graphics/plot/ViewBox.h"

#include <functional>

class QGraphicsSceneMouseEvent;
class QGraphicsSceneWheelEvent;

namespace host {

class ToolViewBox : public graphics::ViewBox {
    Q_OBJECT
public:
    explicit ToolViewBox(QGraphicsItem* parent = nullptr);

    // Each returns true when it took the event.
    std::function<bool(QGraphicsSceneMouseEvent*)> onMousePress;
    std::function<bool(QGraphicsSceneMouseEvent*)> onMouseMove;
    std::function<bool(QGraphicsSceneMouseEvent*)> onMouseRelease;
    std::function<bool(QGraphicsSceneWheelEvent*)> onWheel;
    std::function<void(QPointF scenePos)> onHover;
    std::function<void()> onHoverLeave;
    std::function<bool()> onContextMenu;     // true: the tools need the right button, no menu opens
    std::function<void()> onMouseUngrab;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void ungrabMouseEvent(QEvent* event) override;
};

}  // namespace host
