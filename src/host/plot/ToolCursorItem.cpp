#include "host/plot/ToolCursorItem.h"

#include <QList>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <cstdint>

namespace host {

ToolCursorItem::ToolCursorItem(QGraphicsItem* parent) : QGraphicsItem(parent)
{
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
    setPos(std::floor(imagePos.x()), std::floor(imagePos.y()));
}

void ToolCursorItem::rebuild()
{
    prepareGeometryChange();
    // The outline runs along the edges of the very pixels a stamp paints, so that what the cursor
    // shows and what the tool paints are one set of pixels at every size.
    const cv::Mat& mask = footprint_.mask();
    const QPoint anchor = footprint_.anchor();
    QList<QRect> runs;
    for (int r = 0; r < mask.rows; ++r) {
        const auto* row = mask.ptr<std::uint8_t>(r);
        for (int c = 0; c < mask.cols;) {
            if (!row[c]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < mask.cols && row[c]) ++c;
            runs.append(QRect(first - anchor.x(), r - anchor.y(), c - first, 1));
        }
    }
    QRegion pixels;
    pixels.setRects(runs.constData(), static_cast<int>(runs.size()));
    outline_ = QPainterPath();
    outline_.addRegion(pixels);
    outline_ = outline_.simplified();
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
