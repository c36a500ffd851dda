#pragma once
// The data area of a plot: items added here live in data coordinates, and the view box maps a view
// range onto its own rectangle. The user pans with a drag of the pan buttons and zooms with the wheel
// about the cursor; both emit sigRangeChangedManually.
//
// Other behaviour (tools on the image, Ctrl+wheel ...) belongs to the owner: install a scene event
// filter on the view box, or subclass it and hand it to PlotItem.

#include <QGraphicsWidget>
#include <QMetaType>
#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>
#include <vector>

namespace graphics {

using Range = std::array<double, 2>;          // [min, max]
using ViewRange = std::array<Range, 2>;       // x range, y range

// Which axes a manual range change touched.
struct AxisMask {
    bool x = true;
    bool y = true;
    bool operator==(const AxisMask&) const = default;
};

class ViewBox : public QGraphicsWidget {
    Q_OBJECT
public:
    explicit ViewBox(QGraphicsItem* parent = nullptr);

    // Items in data coordinates; ignoreBounds keeps an item out of autoRange.
    void addItem(QGraphicsItem* item, bool ignoreBounds = false);
    void removeItem(QGraphicsItem* item);
    void clear();                                    // removes (and deletes) every added item
    std::vector<QGraphicsItem*> addedItems() const;
    QGraphicsItem* childGroup() const;

    ViewRange viewRange() const;                     // what is shown, after the aspect lock
    QRectF viewRect() const;                         // the same as a rectangle
    void setRange(const QRectF& rect, double padding = 0.0);
    void setRange(std::optional<Range> xRange, std::optional<Range> yRange, double padding = 0.0);
    void setXRange(double min, double max, double padding = 0.0);
    void setYRange(double min, double max, double padding = 0.0);
    // Fits the bounds of the visible items (those not added with ignoreBounds). Nothing visible: no change.
    void autoRange(double padding = 0.02);
    std::optional<QRectF> childrenBounds() const;

    void setAspectLocked(bool lock = true, double ratio = 1.0);  // ratio: y pixels per x pixel of data
    bool isAspectLocked() const { return aspectLocked_; }
    void invertY(bool invert = true);
    bool yInverted() const { return invertY_; }

    void setMouseEnabled(bool x, bool y);
    void setPanButtons(Qt::MouseButtons buttons);    // default: left and middle
    Qt::MouseButtons panButtons() const { return panButtons_; }

    // Zooms by `factor` (< 1 zooms in) about `center` (data coordinates), on the mouse-enabled axes.
    void scaleBy(double factor, QPointF center);
    void translateBy(QPointF deltaData);

    QTransform viewTransform() const;                // data -> view box coordinates
    QPointF mapViewToData(QPointF viewBoxPoint) const;
    QPointF mapDataToView(QPointF dataPoint) const;
    QPointF mapSceneToData(QPointF scenePoint) const;

    QRectF boundingRect() const override;

Q_SIGNALS:
    void sigRangeChanged(graphics::ViewRange range);
    void sigRangeChangedManually(graphics::AxisMask mask);
    void sigTransformChanged();

protected:
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    void updateTransform();
    QRectF effectiveRange() const;   // target range widened for the aspect lock

    QGraphicsItem* childGroup_ = nullptr;
    std::vector<QGraphicsItem*> items_;
    std::vector<QGraphicsItem*> ignoredBounds_;
    QRectF target_{0.0, 0.0, 1.0, 1.0};
    bool aspectLocked_ = false;
    double aspectRatio_ = 1.0;
    bool invertY_ = false;
    bool mouseX_ = true;
    bool mouseY_ = true;
    Qt::MouseButtons panButtons_ = Qt::LeftButton | Qt::MiddleButton;
    std::optional<QPointF> panLast_;
};

}  // namespace graphics

Q_DECLARE_METATYPE(graphics::AxisMask)
Q_DECLARE_METATYPE(graphics::ViewRange)
