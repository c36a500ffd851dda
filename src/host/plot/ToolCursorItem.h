#pragma once
// The tool cursor: outlines the footprint that the next stamp will paint, centred on a pixel, with
// an optional centre mark. Lives in the view box in image coordinates.

#include "host/plot/ToolFootprint.h"

#include <QGraphicsItem>
#include <QPainterPath>

namespace host {

class ToolCursorItem : public QGraphicsItem {
public:
    explicit ToolCursorItem(QGraphicsItem* parent = nullptr);

    void setFootprint(const ToolFootprint& footprint);   // outline of this footprint
    const ToolFootprint& footprint() const { return footprint_; }
    void setShowCenterPoint(bool show);
    bool showCenterPoint() const { return showCenter_; }
    // Centres the outline on the pixel that contains `imagePos` (column, row).
    void setCenterPixel(QPointF imagePos);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void rebuild();

    ToolFootprint footprint_;
    bool showCenter_ = false;
    QPainterPath outline_;   // around pixel (0, 0) of the item
    QRectF bounds_;
};

}  // namespace host
