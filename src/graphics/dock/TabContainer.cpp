/*
 * Pairs the pages of a stacked widget with the title labels of their docks in a row above.
 * insertItem() borrows the dock's label for the row and takeItem() takes it out of the row's
 * layout again. A click on a label passes through tabClicked() to setCurrentWidget(), which
 * switches the page and dims the other titles. The stack alone decides which page is visible, so
 * itemsChanged() has nothing to do.
 */
#include "graphics/dock/TabContainer.h"

#include "graphics/dock/Dock.h"
#include "graphics/dock/DockLabel.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace graphics {

TabContainer::TabContainer(QWidget* parent)
    : QWidget(parent), tabRow_(new QWidget(this)), tabLayout_(new QHBoxLayout(tabRow_)), stack_(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabLayout_->setContentsMargins(0, 0, 0, 0);
    tabLayout_->setSpacing(2);
    // The stretch stays last and keeps the labels packed together. With two labels it sits at
    // position 2; a label inserted there comes third and pushes the stretch to 3.
    tabLayout_->addStretch(1);
    layout->addWidget(tabRow_);
    layout->addWidget(stack_, 1);
}

int TabContainer::count() const { return stack_->count(); }
QWidget* TabContainer::widget(int index) const { return stack_->widget(index); }
QWidget* TabContainer::currentWidget() const { return stack_->currentWidget(); }

void TabContainer::insertItem(QWidget* item, int index)
{
    stack_->insertWidget(index, item);
    if (auto* dock = qobject_cast<Dock*>(item)) {
        tabLayout_->insertWidget(index, dock->label);
        dock->label->show();   // the tab row shows every title, also of docks whose bar is hidden
        connect(dock->label, &DockLabel::sigClicked, this, &TabContainer::tabClicked);
        connect(dock, &Dock::sigStretchChanged, this, &TabContainer::sigStretchChanged);
    }
    // A newly inserted item comes to the front, which also dims the other titles.
    setCurrentWidget(item);
}

void TabContainer::takeItem(QWidget* item)
{
    if (stack_->indexOf(item) < 0) return;
    if (auto* dock = qobject_cast<Dock*>(item)) {
        // Without this, a dock inserted here a second time would have its signals connected twice.
        disconnect(dock->label, nullptr, this, nullptr);
        disconnect(dock, nullptr, this, nullptr);
        tabLayout_->removeWidget(dock->label);
    }
    stack_->removeWidget(item);
    item->setParent(nullptr);
    // The stack has already chosen another page by itself; selecting it again removes the dimming
    // from its title. After the last page there is none to select.
    if (stack_->currentWidget()) setCurrentWidget(stack_->currentWidget());
}

bool TabContainer::itemHidden(const QWidget*) const { return false; }   // pages are hidden by the stack

// The item must be a page of the stack: the titles are dimmed by comparison with it, whatever page
// the stack shows.
void TabContainer::setCurrentWidget(QWidget* item)
{
    stack_->setCurrentWidget(item);
    for (int i = 0; i < count(); ++i)
        if (auto* dock = qobject_cast<Dock*>(widget(i))) dock->label->setDim(widget(i) != item);
}

void TabContainer::tabClicked(DockLabel* label)
{
    if (label && label->dock && stack_->indexOf(label->dock) >= 0) setCurrentWidget(label->dock);
}

void TabContainer::itemsChanged() {}

bool TabContainer::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

QVariantMap TabContainer::containerState() const { return {{QStringLiteral("index"), stack_->currentIndex()}}; }

void TabContainer::restoreContainerState(const QVariantMap& state)
{
    const int index = state.value(QStringLiteral("index"), 0).toInt();
    // An empty container saves the index -1, which is passed over here, as is an index past the
    // last page.
    if (index >= 0 && index < count()) setCurrentWidget(widget(index));
}

QSize TabContainer::stretch() const
{
    QSize s(0, 0);
    // Pages share the same room, so the largest value counts in each direction: (10, 5) and (4, 8)
    // give (10, 8).
    for (int i = 0; i < count(); ++i) s = s.expandedTo(itemStretch(widget(i)));
    return s;
}

}  // namespace graphics
