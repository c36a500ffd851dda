/*
 * Keeps a target range in data coordinates and turns it into the transform of one child group,
 * under which added items draw in their own data units. Setters, wheel zoom and drag pan change
 * the target or an option and then go through updateTransform(), which derives the shown range,
 * sets the transform and emits the change signals. The shown range can be wider than the target
 * when the aspect is locked, so zoom, pan and single-axis changes start from the shown range and
 * store the result as the new target. The mouse handlers alone add sigRangeChangedManually, which
 * lets a listener tell a user's change from one made by code.
 */
#include "graphics/plot/ViewBox.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace graphics {

namespace {

// The item that carries the data -> view transform; it draws nothing itself.
class ChildGroup : public QGraphicsItem {
public:
    explicit ChildGroup(QGraphicsItem* parent) : QGraphicsItem(parent) { setFlag(ItemHasNoContents, true); }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

// A range never has zero or negative width: it would make the transform singular.
QRectF usable(QRectF r)
{
    // Normalizing first turns a flipped rectangle into a positive one, so only an empty extent
    // still needs replacing. A range of zero width at x = 3 becomes 2.5 to 3.5, keeping its
    // centre.
    r = r.normalized();
    if (!(r.width() > 0.0) || !std::isfinite(r.width())) r = QRectF(r.center().x() - 0.5, r.top(), 1.0, r.height());
    if (!(r.height() > 0.0) || !std::isfinite(r.height())) r = QRectF(r.left(), r.center().y() - 0.5, r.width(), 1.0);
    return r;
}

QRectF padded(const QRectF& r, double padding)
{
    // Padding is a fraction of the extent added on each side: 0.02 on a width of 100 gives 104.
    return r.adjusted(-r.width() * padding, -r.height() * padding, r.width() * padding, r.height() * padding);
}

}  // namespace

ViewBox::ViewBox(QGraphicsItem* parent) : QGraphicsWidget(parent), childGroup_(new ChildGroup(this))
{
    qRegisterMetaType<graphics::AxisMask>();
    qRegisterMetaType<graphics::ViewRange>();
    setFlag(ItemClipsChildrenToShape, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(10, 10);
    updateTransform();
}

void ViewBox::addItem(QGraphicsItem* item, bool ignoreBounds)
{
    // Adding an item twice does nothing, so the ignoreBounds given the first time stands.
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) return;
    item->setParentItem(childGroup_);
    items_.push_back(item);
    if (ignoreBounds) ignoredBounds_.push_back(item);
}

void ViewBox::removeItem(QGraphicsItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    std::erase(ignoredBounds_, item);
    // Taking the item out of the scene also detaches it from the child group and leaves the caller
    // to own it; without a scene only the parent link has to go.
    if (item->scene()) item->scene()->removeItem(item);
    else item->setParentItem(nullptr);
}

void ViewBox::clear()
{
    // The loop needs a copy, as removeItem() erases from items_ and would invalidate the
    // iteration.
    const auto items = items_;
    for (QGraphicsItem* item : items) {
        removeItem(item);
        // An item that is also a QObject is deleted from the event loop, so one whose own signal
        // led here is not destroyed while its code is still running.
        if (auto* object = dynamic_cast<QObject*>(item)) object->deleteLater();
        else delete item;
    }
}

std::vector<QGraphicsItem*> ViewBox::addedItems() const { return items_; }
QGraphicsItem* ViewBox::childGroup() const { return childGroup_; }

QRectF ViewBox::effectiveRange() const
{
    const QRectF t = usable(target_);
    const double w = size().width();
    const double h = size().height();
    if (!aspectLocked_ || w <= 0 || h <= 0) return t;
    // The largest scale at which the whole target fits, the same in x and y (times the ratio).
    const double sx = std::min(w / t.width(), h / (aspectRatio_ * t.height()));
    // One extent matches the target and the other grows about the centre. A 10 x 10 target in a
    // 400 x 200 box at ratio 1 gives a scale of min(40, 20) = 20, so 20 x 10 is shown.
    const double ew = w / sx;
    const double eh = h / (aspectRatio_ * sx);
    return QRectF(t.center().x() - ew / 2, t.center().y() - eh / 2, ew, eh);
}

ViewRange ViewBox::viewRange() const
{
    const QRectF r = effectiveRange();
    return ViewRange{Range{r.left(), r.right()}, Range{r.top(), r.bottom()}};
}

QRectF ViewBox::viewRect() const { return effectiveRange(); }

void ViewBox::setRange(const QRectF& rect, double padding)
{
    target_ = usable(padded(rect.normalized(), padding));
    updateTransform();
}

void ViewBox::setRange(std::optional<Range> xRange, std::optional<Range> yRange, double padding)
{
    // Starting from the shown range keeps an axis passed as nullopt as it is on screen. The two
    // ends may come in either order: {8, 2} with a padding of 0.1 becomes 1.4 to 8.6.
    QRectF r = effectiveRange();
    if (xRange) {
        const double lo = std::min((*xRange)[0], (*xRange)[1]), hi = std::max((*xRange)[0], (*xRange)[1]);
        const double pad = (hi - lo) * padding;
        r.setLeft(lo - pad);
        r.setRight(hi + pad);
    }
    if (yRange) {
        const double lo = std::min((*yRange)[0], (*yRange)[1]), hi = std::max((*yRange)[0], (*yRange)[1]);
        const double pad = (hi - lo) * padding;
        r.setTop(lo - pad);
        r.setBottom(hi + pad);
    }
    target_ = usable(r);
    updateTransform();
}

void ViewBox::setXRange(double min, double max, double padding) { setRange(Range{min, max}, std::nullopt, padding); }
void ViewBox::setYRange(double min, double max, double padding) { setRange(std::nullopt, Range{min, max}, padding); }

std::optional<QRectF> ViewBox::childrenBounds() const
{
    std::optional<QRectF> bounds;
    for (QGraphicsItem* item : items_) {
        // Visibility in Qt includes the ancestors, so while the view box itself is hidden nothing
        // counts and autoRange() leaves the range alone.
        if (!item->isVisible() || std::find(ignoredBounds_.begin(), ignoredBounds_.end(), item) != ignoredBounds_.end())
            continue;
        const QRectF local = item->boundingRect() | item->childrenBoundingRect();
        if (local.isNull()) continue;
        // The parent is the child group, whose coordinates are data coordinates, so the item's own
        // position and transform are included but the current zoom is not.
        const QRectF r = item->mapRectToParent(local);
        bounds = bounds ? (*bounds | r) : r;
    }
    return bounds;
}

void ViewBox::autoRange(double padding)
{
    if (const auto bounds = childrenBounds()) setRange(*bounds, padding);
}

void ViewBox::setAspectLocked(bool lock, double ratio)
{
    aspectLocked_ = lock;
    // A ratio that is not positive and finite leaves the previous one in force, while the lock
    // flag still changes.
    if (ratio > 0 && std::isfinite(ratio)) aspectRatio_ = ratio;
    updateTransform();
}

void ViewBox::invertY(bool invert)
{
    invertY_ = invert;
    updateTransform();
}

void ViewBox::setMouseEnabled(bool x, bool y)
{
    mouseX_ = x;
    mouseY_ = y;
}

void ViewBox::setPanButtons(Qt::MouseButtons buttons) { panButtons_ = buttons; }

void ViewBox::scaleBy(double factor, QPointF center)
{
    if (!(factor > 0) || !std::isfinite(factor)) return;
    QRectF r = effectiveRange();
    // Every edge moves towards the centre by the same factor, so the centre keeps its relative
    // place: 0 to 10 scaled by 0.5 about 2 becomes 1 to 6, with 2 still a fifth of the way in.
    if (mouseX_) r = QRectF(center.x() + (r.left() - center.x()) * factor, r.top(), r.width() * factor, r.height());
    if (mouseY_) r = QRectF(r.left(), center.y() + (r.top() - center.y()) * factor, r.width(), r.height() * factor);
    target_ = usable(r);
    updateTransform();
}

void ViewBox::translateBy(QPointF deltaData)
{
    target_ = effectiveRange().translated(mouseX_ ? deltaData.x() : 0.0, mouseY_ ? deltaData.y() : 0.0);
    updateTransform();
}

QTransform ViewBox::viewTransform() const
{
    const QRectF r = effectiveRange();
    // Before the layout has given a size the box counts as one pixel, which keeps the scale above
    // zero and the transform invertible for mapViewToData().
    const double w = std::max<double>(size().width(), 1.0);
    const double h = std::max<double>(size().height(), 1.0);
    const double sx = w / r.width();
    const double sy = h / r.height();
    if (invertY_) return QTransform(sx, 0, 0, sy, -r.left() * sx, -r.top() * sy);
    // View coordinates grow downwards, so the default flips y: for data 0 to 10 in a height of
    // 100, y = 10 lands at 0 and y = 0 at 100. With invertY_ set, y = 0 lands at the top.
    return QTransform(sx, 0, 0, -sy, -r.left() * sx, r.bottom() * sy);
}

QPointF ViewBox::mapViewToData(QPointF viewBoxPoint) const { return viewTransform().inverted().map(viewBoxPoint); }
QPointF ViewBox::mapDataToView(QPointF dataPoint) const { return viewTransform().map(dataPoint); }
QPointF ViewBox::mapSceneToData(QPointF scenePoint) const { return mapViewToData(mapFromScene(scenePoint)); }

QRectF ViewBox::boundingRect() const { return QRectF(QPointF(0, 0), size()); }

void ViewBox::updateTransform()
{
    const QTransform t = viewTransform();
    // An unchanged transform emits nothing, which also ends the loop when a listener sets the same
    // range again. The signals come after the new transform is in place, so listeners map with
    // current values.
    if (childGroup_->transform() == t) return;
    childGroup_->setTransform(t);
    update();
    Q_EMIT sigTransformChanged();
    Q_EMIT sigRangeChanged(viewRange());
}

void ViewBox::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    QGraphicsWidget::resizeEvent(event);
    updateTransform();
}

void ViewBox::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!(panButtons_ & event->button())) {
        event->ignore();
        return;
    }
    panLast_ = event->scenePos();
    event->accept();
}

void ViewBox::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!panLast_ || !(event->buttons() & panButtons_)) {
        event->ignore();
        return;
    }
    // Both points are mapped before the range moves, or they would refer to different transforms.
    // Last minus current makes the data follow the cursor: 10 pixels to the right at 2 pixels per
    // unit shifts the range by -5.
    const QPointF delta = mapSceneToData(*panLast_) - mapSceneToData(event->scenePos());
    panLast_ = event->scenePos();
    translateBy(delta);
    Q_EMIT sigRangeChangedManually(AxisMask{mouseX_, mouseY_});
    event->accept();
}

void ViewBox::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // The buttons on a release event no longer include the released one, so the pan goes on while
    // another pan button is still down.
    if (!(event->buttons() & panButtons_)) panLast_.reset();
    event->accept();
}

void ViewBox::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    if (event->delta() == 0 || (!mouseX_ && !mouseY_)) {
        event->ignore();
        return;
    }
    // 1.02 per eighth of a degree: one notch (120) zooms by about a quarter.
    const double factor = std::pow(1.02, -event->delta() / 8.0);
    // The data point under the cursor is the fixed point of the zoom. A delta of 120 gives
    // 1.02^-15, about 0.743, so a range of 100 shrinks to about 74.
    scaleBy(factor, mapSceneToData(event->scenePos()));
    Q_EMIT sigRangeChangedManually(AxisMask{mouseX_, mouseY_});
    event->accept();
}

}  // namespace graphics
