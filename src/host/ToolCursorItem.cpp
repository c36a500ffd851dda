/*
 * Draws the outline of a tool's footprint over an image in a graphics scene. A change of footprint
 * rebuilds the path and its bounds in item coordinates, where (0, 0) is the corner of the anchor
 * pixel. Following the pointer only moves the item, and painting strokes the stored path.
 */
#include "host/ToolCursorItem.h"

#include <QPainter>
#include <QPolygonF>
#include <QtMath>

#include <cmath>

namespace host {

ToolCursorItem::ToolCursorItem(QGraphicsItem* parent) : QGraphicsItem(parent)
{
    // Lets mouse presses through to the items below.
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(100);
    rebuild();
}

void ToolCursorItem::setFootprint(const ToolFootprint& footprint)
{
    footprint_ = footprint;
    rebuild();
}

void ToolCursorItem::setShowCenterPoint(bool show)
{
    if (showCenter_ == show) return;
    showCenter_ = show;
    update();
}

void ToolCursorItem::setCenterPixel(QPointF imagePos)
{
    // Floor and not a cast, so that -0.3 lands on pixel -1.
    setPos(std::floor(imagePos.x()), std::floor(imagePos.y()));
}

void ToolCursorItem::rebuild()
{
    // Has to come before bounds_ changes, or the scene keeps working with the old rectangle.
    prepareGeometryChange();
    const cv::Mat& mask = footprint_.mask();
    // Centre of the footprint relative to the anchor pixel's corner (0, 0): half a pixel in for an
    // odd extent, on the pixel corner for an even one.
    const QPointF center((mask.cols - 1) / 2.0 - footprint_.anchor().x() + 0.5,
                         (mask.rows - 1) / 2.0 - footprint_.anchor().y() + 0.5);
    outline_ = QPainterPath();
    const double size = footprint_.size();
    if (footprint_.shape() == ToolShape::Disk) {
        outline_.addEllipse(center, size / 2.0, size / 2.0);
    } else {
        const double length = size;
        // A fifth of the length in whole pixels, at least 1: size 12 gives 2.
        const double thickness = footprint_.shape() == ToolShape::Square ? size : std::max(1, footprint_.size() / 5);
        const double rad = qDegreesToRadians(double(footprint_.angle()));
        const double c = std::cos(rad), s = std::sin(rad);
        QPolygonF polygon;
        for (QPointF p : {QPointF(-length / 2, -thickness / 2), QPointF(length / 2, -thickness / 2),
                          QPointF(length / 2, thickness / 2), QPointF(-length / 2, thickness / 2)})
            polygon << center + QPointF(p.x() * c + p.y() * s, -p.x() * s + p.y() * c);
        polygon << polygon.first();
        outline_.addPolygon(polygon);
    }
    // The unit square keeps the centre cross inside the bounds wherever the anchor lies.
    bounds_ = outline_.boundingRect().adjusted(-1, -1, 1, 1) | QRectF(0, 0, 1, 1);
    update();
}

QRectF ToolCursorItem::boundingRect() const
{
    return bounds_;
}

QPainterPath ToolCursorItem::shape() const
{
    return outline_;
}

void ToolCursorItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    // A dark line under a light one keeps the outline visible on any image.
    QPen dark(QColor(0, 0, 0, 160), 3);
    // Cosmetic pens keep their width in screen pixels at any zoom.
    dark.setCosmetic(true);
    QPen light(QColor(255, 255, 0), 1);
    light.setCosmetic(true);
    for (const QPen& pen : {dark, light}) {
        painter->setPen(pen);
        painter->drawPath(outline_);
        if (showCenter_) {
            painter->drawLine(QPointF(0, 0.5), QPointF(1, 0.5));
            painter->drawLine(QPointF(0.5, 0), QPointF(0.5, 1));
        }
    }
}

}  // namespace host
