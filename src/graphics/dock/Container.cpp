/*
 * Moves items between nested containers and collapses those left with one item or none. insert()
 * takes an item from its old container, adds it here, records the new parent through
 * setItemContainer() and then lets the old container run apoptose(), which may pass its last item
 * upwards, close() itself and go on with its parent. closed_ ends repeated calls in this chain.
 */
#include "graphics/dock/Container.h"

#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"

#include <QWidget>

namespace graphics {

Container* asContainer(QWidget* widget) { return dynamic_cast<Container*>(widget); }

Container* itemContainer(QWidget* item)
{
    if (auto* dock = qobject_cast<Dock*>(item)) return dock->container();
    if (Container* c = asContainer(item)) return c->container();
    return nullptr;
}

void setItemContainer(QWidget* item, Container* container)
{
    if (auto* dock = qobject_cast<Dock*>(item)) dock->containerChanged(container);
    else if (Container* c = asContainer(item)) c->containerChanged(container);
}

QSize itemStretch(QWidget* item)
{
    if (auto* dock = qobject_cast<Dock*>(item)) return dock->stretch();
    if (Container* c = asContainer(item)) return c->stretch();
    return {0, 0};
}

int Container::indexOf(const QWidget* item) const
{
    for (int i = 0; i < count(); ++i)
        if (widget(i) == item) return i;
    return -1;
}

DockArea* Container::area() const { return container_ ? container_->area() : nullptr; }

QSize Container::stretch() const { return {0, 0}; }

bool explicitlyHidden(const QWidget* widget)
{
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

bool Container::itemHidden(const QWidget* item) const { return explicitlyHidden(item); }

void Container::insert(QWidget* item, const QString& pos, QWidget* neighbor)
{
    Container* old = itemContainer(item);
    // A dock the user hid stays hidden wherever it goes; the move itself shows nothing new.
    const bool hidden = old ? old->itemHidden(item) : explicitlyHidden(item);
    if (old) old->takeItem(item);
    // The index is looked up after the removal: moving A behind C in [A, B, C] leaves [B, C],
    // finds C at 1 and inserts at 2.
    int index = 0;
    if (!neighbor) {
        index = pos == QLatin1String("before") ? 0 : count();
    } else {
        index = indexOf(neighbor);
        if (index < 0) index = 0;
        if (pos == QLatin1String("after")) ++index;
    }
    insertItem(item, index);
    item->setVisible(!hidden);
    setItemContainer(item, this);
    itemsChanged();
    if (old && old != this && !old->closed_) old->apoptose();
}

void Container::apoptose(bool propagate)
{
    if (closed_) return;
    // Read now, because container_ is cleared by the time the propagation below needs the parent.
    Container* parent = container_;
    const int c = count();
    if (c > 1) return;
    if (c == 1) {
        QWidget* child = widget(0);
        DockArea* a = area();
        // A top split whose one item is a tab container is still replaced by it; the exception
        // covers a single dock.
        const bool isTop = a && a->topContainer == asWidget();
        // The top container keeps a single dock; other containers hand their last item upwards.
        if ((isTop && !asContainer(child)) || !container_) return;
        // insert() calls apoptose() on this container again, which is empty by then, so it is
        // already closed when close() below runs.
        container_->insert(child, QStringLiteral("before"), asWidget());
    }
    close();
    if (propagate && parent) parent->apoptose();
}

void Container::close()
{
    if (closed_) return;
    closed_ = true;
    if (container_) container_->takeItem(asWidget());
    container_ = nullptr;
    QWidget* w = asWidget();
    w->hide();
    // A container that still holds docks is left to its parent widget rather than taking them along.
    if (count() == 0) w->deleteLater();
}

}  // namespace graphics
