#pragma once
// What the dock area's containers have in common: an ordered list of items (docks or other
// containers), a parent container, insertion before or after a neighbour, and self-removal when
// one item or none is left ("apoptose"). The kinds: "vertical" and "horizontal" split containers,
// "tab" containers, and the dock area itself ("top", which holds one container).

#include <QHash>
#include <QMetaObject>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace graphics {

class Dock;
class DockArea;

class Container {
public:
    virtual ~Container() = default;

    virtual QString type() const = 0;
    virtual int count() const = 0;
    virtual QWidget* widget(int index) const = 0;
    int indexOf(const QWidget* item) const;
    virtual QWidget* asWidget() = 0;
    const QWidget* asWidget() const { return const_cast<Container*>(this)->asWidget(); }

    // Puts `item` before or after `neighbor`; without a neighbour at the start ("before") or the end.
    // The item leaves its old container first.
    virtual void insert(QWidget* item, const QString& pos = QStringLiteral("after"), QWidget* neighbor = nullptr);
    // Removes `item` without deleting it (the caller re-homes it).
    virtual void takeItem(QWidget* item) = 0;
    // With one item left, hands it to the parent container and goes; with none, just goes.
    virtual void apoptose(bool propagate = true);

    Container* container() const { return container_; }
    virtual void containerChanged(Container* c) { container_ = c; }
    // The dock area this container belongs to (found through the parent containers).
    virtual DockArea* area() const;

    virtual QVariantMap containerState() const { return {}; }
    virtual void restoreContainerState(const QVariantMap&) {}

    // The relative size wanted along both axes (from the docks' size options).
    virtual QSize stretch() const;

    // Whether the item counts as hidden by the user (not by the container's own display).
    virtual bool itemHidden(const QWidget* item) const;
    bool isClosed() const { return closed_; }
    // Detaches the container from its parent and deletes it once it is empty.
    void close();

protected:
    virtual void insertItem(QWidget* item, int index) = 0;
    // Called after the items changed (the container keeps itself hidden while all items are hidden).
    virtual void itemsChanged() {}

    Container* container_ = nullptr;
    bool closed_ = false;
};

// The container interface of a dock or container widget, or null.
Container* asContainer(QWidget* widget);
// The container that holds `item` (a dock or a container), or null.
Container* itemContainer(QWidget* item);
void setItemContainer(QWidget* item, Container* container);
QSize itemStretch(QWidget* item);
// Hidden on purpose (hide()), not merely not shown yet.
bool explicitlyHidden(const QWidget* widget);

}  // namespace graphics
