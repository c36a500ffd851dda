#include "window/ElidingStatusBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

namespace tessary {

ElidingStatusBar::ElidingStatusBar(QWidget* parent) : QStatusBar(parent)
{
    connect(this, &QStatusBar::messageChanged, this, [this] { updateTip(); });
    // The fields beside the message change their width with their text: the room is measured again
    // whenever the bar is drawn.
}

QRect ElidingStatusBar::messageRect() const
{
    // As QStatusBar lays it out: a margin at the left, up to the first field shown at the right.
    int right = width() - 12;
    for (const QObject* child : children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && widget->isVisible() && !widget->isWindow() && widget->x() > 0) right = std::min(right, widget->x() - 2);
    }
    const int left = 6;
    return QRect(left, 0, std::max(0, right - left), height());
}

QString ElidingStatusBar::shownMessage() const
{
    const QString full = currentMessage();
    if (full.isEmpty()) return full;
    return fontMetrics().elidedText(full, Qt::ElideMiddle, messageRect().width());
}

void ElidingStatusBar::updateTip()
{
    const QString full = currentMessage();
    const QString tip = !full.isEmpty() && shownMessage() != full ? full : QString();
    if (toolTip() != tip) setToolTip(tip);
}

void ElidingStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    // The fields settle in the layout after this: measured once they have.
    QTimer::singleShot(0, this, [this] { updateTip(); });
}

void ElidingStatusBar::paintEvent(QPaintEvent* event)
{
    const QString full = currentMessage();
    if (full.isEmpty()) {
        QStatusBar::paintEvent(event);
        updateTip();
        return;
    }
    // QStatusBar would draw the whole text, cut off under the fields: the panel, then the text as it fits.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    painter.setPen(palette().windowText().color());
    painter.drawText(messageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shownMessage());
    updateTip();
}

}  // namespace tessary
