/*
 * Keeps a splitter's stretch factors and its own visibility in step with its children.
 * insertItem() adds a child, watches its show and hide events and connects its stretch signal. A
 * departing child is handled in childEvent(), which drops that connection and recomputes the
 * factors. A stretch change in a child runs updateStretch(), which emits this container's own
 * signal, so the change climbs through nested containers. Visibility climbs the same way, from
 * eventFilter() to itemsChanged().
 */
#include "graphics/dock/SplitContainer.h"

#include "graphics/dock/Dock.h"
#include "graphics/dock/DockWarnings.h"
#include "graphics/dock/TabContainer.h"

#include <QChildEvent>

#include <algorithm>

namespace graphics {

namespace {
QMetaObject::Connection connectStretch(QWidget* item, SplitContainer* receiver)
{
    if (auto* dock = qobject_cast<Dock*>(item))
        return QObject::connect(dock, &Dock::sigStretchChanged, receiver, &SplitContainer::updateStretch);
    if (auto* split = qobject_cast<SplitContainer*>(item))
        return QObject::connect(split, &SplitContainer::sigStretchChanged, receiver, &SplitContainer::updateStretch);
    if (auto* tabs = qobject_cast<TabContainer*>(item))
        return QObject::connect(tabs, &TabContainer::sigStretchChanged, receiver, &SplitContainer::updateStretch);
    return {};
}
}  // namespace

SplitContainer::SplitContainer(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

QString SplitContainer::type() const
{
    return orientation() == Qt::Vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
}

void SplitContainer::insertItem(QWidget* item, int index)
{
    insertWidget(index, item);
    item->installEventFilter(this);
    // The handle is kept under the child's address so that childEvent() can later cut exactly this
    // connection.
    stretchConnections_.insert(item, connectStretch(item, this));
    updateStretch();
}

void SplitContainer::takeItem(QWidget* item)
{
    if (QSplitter::indexOf(item) < 0) return;
    // The filter goes first because changing the parent can hide the item, and that hide must not
    // reach eventFilter(). setParent() then runs childEvent() before it returns, so count() no
    // longer includes the item when itemsChanged() looks.
    item->removeEventFilter(this);
    item->setParent(nullptr);   // QSplitter lets go of a child when it leaves
    itemsChanged();
}

void SplitContainer::childEvent(QChildEvent* event)
{
    // The base class runs first so that count() and widget() already leave out the removed child
    // when updateStretch() walks them.
    QSplitter::childEvent(event);
    if (event->type() != QEvent::ChildRemoved) return;
    // The splitter's handles are children too and also arrive here; without an entry in the table
    // they are passed over.
    const auto found = stretchConnections_.find(event->child());
    if (found == stretchConnections_.end()) return;
    const QMetaObject::Connection connection = found.value();
    stretchConnections_.erase(found);
    // A child that was destroyed has already lost its connections.
    if (!QObject::disconnect(connection))
        dockWarning(QStringLiteral("graphics.dock.Container"),
                    QStringLiteral("Failed to disconnect sigStretchChanged from a removed child."));
    if (!closed_) updateStretch();
}

bool SplitContainer::eventFilter(QObject* watched, QEvent* event)
{
    // The ToParent events also arrive while this container itself is hidden. With plain show
    // events, a hidden container would not learn that one of its items wants to be seen again.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) && !closed_
        && watched->parent() == this)
        itemsChanged();
    return QSplitter::eventFilter(watched, event);
}

void SplitContainer::itemsChanged()
{
    if (closed_ || count() == 0) return;
    // The container changes only when its state disagrees with its items. One item shown in a
    // hidden container compares true with true and shows it; all items hidden in a shown container
    // compares false with false and hides it.
    bool anyShown = false;
    for (int i = 0; i < count(); ++i)
        if (!explicitlyHidden(widget(i))) anyShown = true;
    // An empty column takes no room: the container hides with its last visible item.
    if (anyShown == explicitlyHidden(this)) setVisible(anyShown);
}

QVariantMap SplitContainer::containerState() const
{
    QVariantList list;
    for (int s : sizes()) list.append(s);
    return {{QStringLiteral("sizes"), list}};
}

void SplitContainer::restoreContainerState(const QVariantMap& state)
{
    const QVariantList list = state.value(QStringLiteral("sizes")).toList();
    // Sizes saved for another number of items, or a state without sizes, leave the current layout
    // alone.
    if (list.size() != count()) return;
    QList<int> values;
    for (const QVariant& v : list) values.append(v.toInt());
    setSizes(values);
}

// Adds up along the splitter and takes the largest across it. Items of (10, 5) and (20, 8) give
// (30, 8) side by side and (20, 13) stacked.
QSize SplitContainer::stretch() const
{
    int along = 0;
    int across = 0;
    for (int i = 0; i < count(); ++i) {
        const QSize s = itemStretch(widget(i));
        if (orientation() == Qt::Horizontal) {
            along += s.width();
            across = std::max(across, s.height());
        } else {
            along += s.height();
            across = std::max(across, s.width());
        }
    }
    return orientation() == Qt::Horizontal ? QSize(along, across) : QSize(across, along);
}

void SplitContainer::updateStretch()
{
    for (int i = 0; i < count(); ++i) {
        const QSize s = itemStretch(widget(i));
        setStretchFactor(i, orientation() == Qt::Horizontal ? s.width() : s.height());
    }
    Q_EMIT sigStretchChanged();
}

}  // namespace graphics
