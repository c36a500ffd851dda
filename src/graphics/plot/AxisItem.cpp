/*
 * Draws an axis line with ticks and numbers that follow a view box. A change of the view's
 * transform only schedules a repaint; paint() then reads the range afresh, gets its values from
 * tickValues() and maps each one through the view and the scene into its own coordinates. No tick
 * positions are stored between paints.
 */
#include "graphics/plot/AxisItem.h"

#include "graphics/plot/ViewBox.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace graphics {

AxisItem::AxisItem(QString orientation, ViewBox* linkedView, QGraphicsItem* parent)
    : QGraphicsWidget(parent), orientation_(std::move(orientation)), view_(linkedView)
{
    // Along its length an axis takes whatever the view box gets: it asks for nothing there.
    if (isVertical()) {
        setPreferredHeight(0);
        setPreferredWidth(40);
        setMaximumWidth(40);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setPreferredWidth(0);
        setPreferredHeight(24);
        setMaximumHeight(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    setAcceptedMouseButtons(Qt::NoButton);
    // The connection ends with the axis, and view_ turns null when the view box is destroyed,
    // which paint() checks for.
    if (view_) connect(view_, &ViewBox::sigTransformChanged, this, [this] { update(); });
}

std::vector<double> AxisItem::tickValues(double min, double max, int maxTicks)
{
    std::vector<double> ticks;
    // The negated comparison also rejects NaN. Past this test the range is positive, as the
    // logarithm below needs.
    if (!(max > min) || !std::isfinite(min) || !std::isfinite(max) || maxTicks < 1) return ticks;
    // For 0 to 10 with maxTicks 4 the rough step is 2.5 and the magnitude 1; 1 and 2 are too
    // small, so the step is 5 and the ticks are 0, 5 and 10. With maxTicks 5 the step is 2 and
    // gives six ticks, since both ends count.
    const double rough = (max - min) / maxTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * magnitude;
        if (step >= rough) break;
    }
    // Starts at the first multiple of the step not below min. The small tolerance keeps a last
    // tick that repeated addition has pushed just past max, and a rounding remainder near zero
    // becomes exactly 0, so that its text reads "0".
    for (double v = std::ceil(min / step) * step; v <= max + step * 1e-9; v += step)
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

void AxisItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!view_) return;
    const QRectF r = rect();
    // Width 0 makes a cosmetic pen, one pixel wide at any scale.
    painter->setPen(QPen(QColor(150, 150, 150), 0));
    const QFontMetricsF metrics(painter->font());
    const ViewRange range = view_->viewRange();
    const bool vertical = isVertical();
    const Range& span = vertical ? range[1] : range[0];
    const double length = vertical ? r.height() : r.width();
    // Aims at one tick per 80 units of length, with two as the least to ask for: a length of 400
    // asks for 5.
    const auto ticks = tickValues(span[0], span[1], std::max(2, static_cast<int>(length / 80)));
    const auto lineAt = [&](double v) {
        // Position along the axis, in this item's coordinates, of data value v.
        const QPointF data = vertical ? QPointF(range[0][0], v) : QPointF(v, range[1][0]);
        const QPointF scene = view_->mapToScene(view_->mapDataToView(data));
        const QPointF local = mapFromScene(scene);
        return vertical ? local.y() : local.x();
    };
    // The line lies on the edge that faces the view box: the right edge for a left axis, the top
    // edge for a bottom axis.
    if (orientation_ == QLatin1String("left")) painter->drawLine(r.topRight(), r.bottomRight());
    else if (orientation_ == QLatin1String("right")) painter->drawLine(r.topLeft(), r.bottomLeft());
    else if (orientation_ == QLatin1String("top")) painter->drawLine(r.bottomLeft(), r.bottomRight());
    else painter->drawLine(r.topLeft(), r.topRight());
    for (double v : ticks) {
        const double p = lineAt(v);
        const QString text = QString::number(v, 'g', 6);
        if (orientation_ == QLatin1String("left")) {
            painter->drawLine(QPointF(r.right() - 5, p), QPointF(r.right(), p));
            // The text box is 16 high and centred on the tick. It ends 7 short of the edge: 5 for
            // the tick mark and 2 as a gap.
            painter->drawText(QRectF(r.left(), p - 8, r.width() - 7, 16), Qt::AlignRight | Qt::AlignVCenter, text);
        } else if (orientation_ == QLatin1String("right")) {
            painter->drawLine(QPointF(r.left(), p), QPointF(r.left() + 5, p));
            painter->drawText(QRectF(r.left() + 7, p - 8, r.width() - 7, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
        } else if (orientation_ == QLatin1String("top")) {
            painter->drawLine(QPointF(p, r.bottom() - 5), QPointF(p, r.bottom()));
            // The box is 80 wide and centred on the tick, so the text stays centred under or over
            // its mark.
            painter->drawText(QRectF(p - 40, r.top(), 80, r.height() - 6), Qt::AlignHCenter | Qt::AlignBottom, text);
        } else {
            painter->drawLine(QPointF(p, r.top()), QPointF(p, r.top() + 5));
            painter->drawText(QRectF(p - 40, r.top() + 6, 80, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, text);
        }
    }
}

}  // namespace graphics
