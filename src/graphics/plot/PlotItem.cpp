/*
 * Lays out a view box in the centre of a 3 x 3 grid with an axis on each side. The constructor
 * creates the axes, places them and then hides the right and top ones through showAxis(), which
 * finds an axis by name and changes its size limits.
 */
#include "graphics/plot/PlotItem.h"

#include "graphics/plot/AxisItem.h"

#include "core/Errors.h"

#include <QGraphicsGridLayout>

namespace graphics {

namespace {
// The order is the index into axes_, and the constructor places the axes in the grid by that
// index.
const char* const kAxisNames[4] = {"left", "right", "top", "bottom"};
}  // namespace

PlotItem::PlotItem(QGraphicsItem* parent, ViewBox* viewBox)
    : QGraphicsWidget(parent), vb(viewBox ? viewBox : new ViewBox(this))
{
    // A view box passed in is also reparented to this item.
    vb->setParentItem(this);
    layout_ = new QGraphicsGridLayout(this);
    layout_->setContentsMargins(1, 1, 1, 1);
    layout_->setSpacing(0);
    layout_->addItem(vb, 1, 1);
    for (int i = 0; i < 4; ++i) axes_[i] = new AxisItem(QString::fromLatin1(kAxisNames[i]), vb, this);
    layout_->addItem(axes_[0], 1, 0);
    layout_->addItem(axes_[1], 1, 2);
    layout_->addItem(axes_[2], 0, 1);
    layout_->addItem(axes_[3], 2, 1);
    showAxis(QStringLiteral("right"), false);
    showAxis(QStringLiteral("top"), false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

AxisItem* PlotItem::getAxis(const QString& name) const
{
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kAxisNames[i])) return axes_[i];
    throw core::KeyError(QStringLiteral("no axis named '%1'").arg(name).toStdString());
}

void PlotItem::showAxis(const QString& name, bool show)
{
    AxisItem* axis = getAxis(name);
    axis->setVisible(show);
    // A hidden axis takes no room: collapse its cell.
    if (axis->isVertical()) {
        // The maximum drops to 0 too, so the layout cannot stretch a hidden axis.
        axis->setMaximumWidth(show ? 40 : 0);
        axis->setMinimumWidth(0);
        axis->setPreferredWidth(show ? 40 : 0);
    } else {
        axis->setMaximumHeight(show ? 24 : 0);
        axis->setMinimumHeight(0);
        axis->setPreferredHeight(show ? 24 : 0);
    }
    layout_->invalidate();
}

}  // namespace graphics
