#pragma once
// A container that lays its items side by side ("horizontal") or stacked ("vertical") in a splitter.
// It hides itself while all its items are hidden, so that an empty column takes no room.

#include "graphics/dock/Container.h"

#include <QSplitter>

namespace graphics {

class SplitContainer : public QSplitter, public Container {
    Q_OBJECT
public:
    explicit SplitContainer(Qt::Orientation orientation, QWidget* parent = nullptr);

    QString type() const override;
    int count() const override { return QSplitter::count(); }
    QWidget* widget(int index) const override { return QSplitter::widget(index); }
    QWidget* asWidget() override { return this; }
    using Container::indexOf;
    void takeItem(QWidget* item) override;
    QVariantMap containerState() const override;
    void restoreContainerState(const QVariantMap& state) override;
    QSize stretch() const override;
    void updateStretch();

Q_SIGNALS:
    void sigStretchChanged();

protected:
    void insertItem(QWidget* item, int index) override;
    void itemsChanged() override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QObject*, QMetaObject::Connection> stretchConnections_;
};

}  // namespace graphics
