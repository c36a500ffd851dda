/*
 * Draws the text along or up the label and lets the drawn text set the label's size limits.
 * paintEvent() hands over to a hook or to libraryPaintEvent(), which paints first and fits second,
 * because fitToText() reads the rectangle that paintText() stores.
 */
#include "graphics/dock/VerticalLabel.h"

#include "graphics/dock/DockHooks.h"

#include <QPainter>

namespace graphics {

VerticalLabel::VerticalLabel(const QString& text, const QString& orientation_, bool forceWidth_, QWidget* parent)
    : QLabel(text, parent), forceWidth(forceWidth_)
{
    // The member starts empty, so a non-empty orientation passes the equality test and takes
    // effect.
    setOrientation(orientation_);
}

void VerticalLabel::setOrientation(const QString& o)
{
    if (orientation == o) return;
    orientation = o;
    updateGeometry();
    update();
}

QSize VerticalLabel::sizeHint() const
{
    const QSize s = QLabel::sizeHint();
    return orientation == QLatin1String("vertical") ? s.transposed() : s;
}

QSize VerticalLabel::minimumSizeHint() const
{
    const QSize s = QLabel::minimumSizeHint();
    return orientation == QLatin1String("vertical") ? s.transposed() : s;
}

void VerticalLabel::paintEvent(QPaintEvent* event)
{
    if (const auto& hook = dockHooks().verticalLabelPaintEvent) hook(*this, event);
    else libraryPaintEvent(event);
}

void VerticalLabel::libraryPaintEvent(QPaintEvent*)
{
    paintText();
    fitToText(0);
}

void VerticalLabel::paintText()
{
    QRect drawn;
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    if (orientation == QLatin1String("vertical")) {
        // After the turn, x runs up the label and y runs to the right. For a label 20 wide and 100
        // high the area spans x from -100, the bottom edge, to 0, the top edge, and y from 0 to
        // 20.
        p.rotate(-90);
        const QRect area(-height(), 0, height(), width());
        drawn = p.boundingRect(area, static_cast<int>(alignment()), text());
        p.drawText(area, static_cast<int>(alignment()), text());
    } else {
        const QRect area = contentsRect();
        drawn = p.boundingRect(area, static_cast<int>(alignment()), text());
        p.drawText(area, static_cast<int>(alignment()), text());
    }
    // The rectangle is in the turned coordinates, so its width lies along the text and its height
    // across it in both orientations.
    hint = drawn;
}

void VerticalLabel::fitToText(int frameRoom)
{
    if (!hint) return;
    constexpr int unlimited = QWIDGETSIZE_MAX;
    // Across the text: its extent; along the text it may grow freely.
    if (orientation == QLatin1String("vertical")) {
        // For a vertical text 80 long and 16 high with a frameRoom of 4, the maximum width becomes
        // 20 and, with forceWidth, the minimum height 80. Without forceWidth the label may shrink
        // below its text.
        setMaximumWidth(hint->height() + frameRoom);
        setMinimumWidth(0);
        setMaximumHeight(unlimited);
        setMinimumHeight(forceWidth ? hint->width() : 0);
    } else {
        setMaximumHeight(hint->height() + frameRoom);
        setMinimumHeight(0);
        setMaximumWidth(unlimited);
        setMinimumWidth(forceWidth ? hint->width() : 0);
    }
}

}  // namespace graphics
