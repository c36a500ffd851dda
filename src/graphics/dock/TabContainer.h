#pragma once
// A container that stacks its docks and shows one at a time; the docks' title labels form the tab
// row, and clicking one brings its dock forward (the others' titles are dimmed).

#include "graphics/dock/Container.h"

#include <QWidget>

class QHBoxLayout;
class QStackedWidget;

namespace graphics {

class DockLabel;

class TabContainer : public QWidget, public Container {
    Q_OBJECT
public:
    explicit TabContainer(QWidget* parent = nullptr);

    QString type() const override { return QStringLiteral("tab"); }
    int count() const override;
    QWidget* widget(int index) const override;
    QWidget* asWidget() override { return this; }
    void takeItem(QWidget* item) override;
    QVariantMap containerState() const override;
    void restoreContainerState(const QVariantMap& state) override;
    QSize stretch() const override;
    bool itemHidden(const QWidget* item) const override;

    QWidget* currentWidget() const;
    void setCurrentWidget(QWidget* item);
    void tabClicked(DockLabel* label);

Q_SIGNALS:
    void sigStretchChanged();

protected:
    void insertItem(QWidget* item, int index) override;
    void itemsChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* tabRow_;
    QHBoxLayout* tabLayout_;
    QStackedWidget* stack_;
};

}  // namespace graphics
