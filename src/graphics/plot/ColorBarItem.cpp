/*
 * Shows a colour map as a ramp image and lets two lines move the levels between which the map is
 * stretched. A drag goes from LevelLine to dragLevel(), which rounds the value and keeps the lines
 * in order, and on to setLevels(), which applies the limits, updates the gradient and the bound
 * images and emits sigLevelsChanged. The levels live in levels_ alone; the region and its lines
 * read them back from the bar whenever they compute their geometry or paint.
 */
#include "graphics/plot/ColorBarItem.h"

#include "graphics/plot/AxisItem.h"
#include "graphics/plot/ColorMapMenu.h"
#include "graphics/plot/ImageItem.h"

#include <QGraphicsGridLayout>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace graphics {

namespace {
constexpr int kRampSamples = 256;
constexpr double kLineGrip = 4.0;   // half width of a level line's grip, in screen pixels
constexpr double kThickness = 15.0; // preferred thickness of the gradient; it grows with the room
}  // namespace

// ---- ColorBarItem -----------------------------------------------------------------------------

ColorBarItem::ColorBarItem(const ColorBarOptions& options, QGraphicsItem* parent)
    : PlotItem(parent),
      horizontal_(options.orientation.startsWith(QLatin1Char('h'))),
      colorMap_(options.colorMap),
      values_(options.values),
      levels_(options.values),
      limits_(options.limits),
      rounding_(options.rounding),
      colorMapMenu_(options.colorMapMenu)
{
    // Queued connections can carry a Range argument only once its type is registered.
    qRegisterMetaType<graphics::Range>();
    vb->setMouseEnabled(false, false);
    vb->setPanButtons(Qt::NoButton);
    layout_->setContentsMargins(0, 0, 0, 0);

    // The gradient: samples spanning the values, drawn through the bar's levels and map.
    const bool h = horizontal_;
    core::NdArray ramp(core::DType::Float64, h ? core::NdArray::Shape{1, kRampSamples} : core::NdArray::Shape{kRampSamples, 1});
    // Each sample is taken at the middle of its cell: for values 0 to 1 the first is 0.5/256,
    // about 0.002, and the last 255.5/256, about 0.998.
    for (int i = 0; i < kRampSamples; ++i)
        ramp.ptr<double>()[i] = values_[0] + (values_[1] - values_[0]) * (i + 0.5) / kRampSamples;
    bar = new ImageItem;
    bar->setImage(ramp, false, Levels{levels_[0], levels_[1]});
    bar->setColorMap(colorMap_);
    const double span = values_[1] - values_[0];
    // The image covers the value span along the bar and 0 to 1 across it. A coordinate along the
    // bar therefore is a value, which lets the lines use levels and mouse positions without
    // conversion.
    bar->setRect(h ? QRectF(values_[0], 0, span, 1) : QRectF(0, values_[0], 1, span));
    vb->addItem(bar);

    if (options.interactive) {
        region = new ColorBarRegion(this, nullptr);
        vb->addItem(region, true);
    }
    if (h) {
        vb->setRange(Range{values_[0], values_[1]}, Range{0.0, 1.0});
        hideAxis(QStringLiteral("left"));
        vb->setPreferredHeight(kThickness);
    } else {
        vb->setRange(Range{0.0, 1.0}, Range{values_[0], values_[1]});
        hideAxis(QStringLiteral("left"));
        hideAxis(QStringLiteral("bottom"));
        showAxis(QStringLiteral("right"));
        vb->setPreferredWidth(kThickness);
    }
    // Brings the starting levels inside the limits: values 0 to 1 with limits 0.2 to 0.8 start at
    // 0.2 and 0.8. No image is bound yet, so none is updated.
    setLevels(levels_, false);
}

void ColorBarItem::setColorMap(const ColorMap& colorMap)
{
    colorMap_ = colorMap;
    bar->setColorMap(colorMap_);
    // Only the map is passed on; levels set separately on a bound image survive a change of map.
    applyToItems(false);
}

void ColorBarItem::setLevels(Range levels, bool update_items)
{
    // Levels may come in either order, and so may the limits, because std::clamp requires its
    // lower bound not to exceed the upper. Levels (3, -1) with limits (2, 0) become (0, 2); levels
    // that both lie above the limits collapse onto the upper one.
    if (levels[0] > levels[1]) std::swap(levels[0], levels[1]);
    if (limits_) {
        const double lo = std::min((*limits_)[0], (*limits_)[1]);
        const double hi = std::max((*limits_)[0], (*limits_)[1]);
        levels = {std::clamp(levels[0], lo, hi), std::clamp(levels[1], lo, hi)};
    }
    levels_ = levels;
    bar->setLevels(Levels{levels_[0], levels_[1]});
    if (region) region->update();
    if (update_items) applyToItems(true);
    // Emitted last, so receivers find the gradient and the bound images already updated. It is
    // sent even when the levels are the same as before.
    Q_EMIT sigLevelsChanged(levels_);
}

void ColorBarItem::setImageItem(ImageItem* item) { setImageItems(item ? std::vector<ImageItem*>{item} : std::vector<ImageItem*>{}); }

void ColorBarItem::setImageItems(const std::vector<ImageItem*>& items)
{
    // Replaces the earlier bindings. Images that drop out keep the map and levels they last
    // received.
    items_.assign(items.begin(), items.end());
    applyToItems(true);
}

void ColorBarItem::applyToItems(bool levelsToo)
{
    for (const auto& item : items_) {
        // The pointer turns null when its image is destroyed, so a bound image may be deleted
        // before the bar.
        if (!item) continue;
        item->setColorMap(colorMap_);
        if (levelsToo) item->setLevels(Levels{levels_[0], levels_[1]});
    }
}

void ColorBarItem::dragLevel(int index, double value)
{
    // With a rounding of 0.1, 0.34 becomes 0.3. The limits are applied later, in setLevels(), so
    // they win over rounding: with a rounding of 1 and an upper limit of 2.5, a drag to 2.7 rounds
    // to 3 and ends at 2.5.
    if (rounding_ > 0) value = std::round(value / rounding_) * rounding_;
    // A low line dragged to 8 while the high one is at 5 stops at 5. Otherwise setLevels() would
    // swap the two and the dragged line would change roles under the mouse.
    Range next = levels_;
    next[static_cast<std::size_t>(index)] = value;
    // A line cannot pass the other one.
    if (index == 0) next[0] = std::min(next[0], next[1]);
    else next[1] = std::max(next[1], next[0]);
    setLevels(next, true);
}

void ColorBarItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    if (!colorMapMenu_) {
        // An ignored event is passed on to the items beneath.
        event->ignore();
        return;
    }
    ColorMapMenu menu;
    connect(&menu, &ColorMapMenu::sigColorMapTriggered, this, [this](const ColorMap& map) { setColorMap(map); });
    // exec() returns only after the menu has closed, so the menu can live on the stack, and its
    // connection ends with it.
    menu.exec(event->screenPos());
    event->accept();
}

// ---- the interactive region ---------------------------------------------------------------------

ColorBarRegion::ColorBarRegion(ColorBarItem* bar, QGraphicsItem* parent) : QGraphicsObject(parent), bar_(bar)
{
    // The shaded span takes no mouse buttons; only its two child lines can be dragged.
    setAcceptedMouseButtons(Qt::NoButton);
    lines = {new LevelLine(bar, 0, this), new LevelLine(bar, 1, this)};
}

QRectF ColorBarRegion::boundingRect() const
{
    const Range levels = bar_->levels();
    return bar_->horizontal() ? QRectF(levels[0], 0, levels[1] - levels[0], 1)
                              : QRectF(0, levels[0], 1, levels[1] - levels[0]);
}

void ColorBarRegion::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->fillRect(boundingRect(), QColor(0, 120, 212, 40));
}

LevelLine::LevelLine(ColorBarItem* bar, int index, QGraphicsItem* parent)
    : QGraphicsObject(parent), bar_(bar), index_(index)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(bar->horizontal() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    connect(bar, &ColorBarItem::sigLevelsChanged, this, [this] {
        prepareGeometryChange();
        update();
    });
    // The grip has a fixed size in pixels, so its extent in data units depends on the view's
    // transform as well as on the level.
    connect(bar->vb, &ViewBox::sigTransformChanged, this, [this] { prepareGeometryChange(); });
}

QRectF LevelLine::boundingRect() const
{
    const double value = bar_->levels()[static_cast<std::size_t>(index_)];
    // The grip is a few screen pixels wide whatever the data scale.
    const QTransform t = bar_->vb->viewTransform();
    if (bar_->horizontal()) {
        // At 50 pixels per data unit the grip reaches 4 / 50 = 0.08 units to each side. The
        // absolute value allows for a flipped axis, and the lower bound prevents a division by
        // zero.
        const double w = kLineGrip / std::max(std::abs(t.m11()), 1e-12);
        return QRectF(value - w, 0, 2 * w, 1);
    }
    const double h = kLineGrip / std::max(std::abs(t.m22()), 1e-12);
    return QRectF(0, value - h, 1, 2 * h);
}

void LevelLine::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double value = bar_->levels()[static_cast<std::size_t>(index_)];
    QPen pen(QColor(255, 200, 0), 2, Qt::SolidLine, Qt::FlatCap);
    // A cosmetic pen stays 2 pixels wide however far the data is scaled.
    pen.setCosmetic(true);
    painter->setPen(pen);
    if (bar_->horizontal()) painter->drawLine(QPointF(value, 0), QPointF(value, 1));
    else painter->drawLine(QPointF(0, value), QPointF(1, value));
}

// Accepting the press makes this line the mouse grabber, so that the following moves and the
// release come here.
void LevelLine::mousePressEvent(QGraphicsSceneMouseEvent* event) { event->accept(); }

void LevelLine::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The level takes the cursor's own position rather than a distance moved, so the line jumps to
    // the cursor at the first move.
    const QPointF data = bar_->vb->mapSceneToData(event->scenePos());
    bar_->dragLevel(index_, bar_->horizontal() ? data.x() : data.y());
    event->accept();
}

void LevelLine::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Reports the end of a drag once per release, even after a press without a move.
    bar_->finishDrag();
    event->accept();
}

}  // namespace graphics
