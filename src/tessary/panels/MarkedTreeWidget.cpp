/*
 * Turns each change of the tree's selection into marker icons and row reports. The connection made
 * in the constructor leads to onSelectionChanged, which walks the rows, sets the icon in column 0
 * and calls the subclass's reportSelectedRow. Both ways of rebuilding raise a count, which a
 * subclass compares with one it read earlier.
 */
#include "panels/MarkedTreeWidget.h"

#include "panels/ListIcons.h"
#include "core/SlotGuard.h"

#include <QSignalBlocker>

namespace tessary {

MarkedTreeWidget::MarkedTreeWidget(QWidget* parent, const QStringList& headerLabels) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setColumnCount(static_cast<int>(headerLabels.size()));
    setHeaderLabels(headerLabels);
    clear();
    setIconSize(QSize(12, 24));
    default_icon = list_icons::iconFromBase64(list_icons::selected_off);
    selected_icon = list_icons::iconFromBase64(list_icons::selected_on);
    selectionConnection_ = connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        core::guarded("selection markers", [this] { onSelectionChanged(); });
    });
    setAlternatingRowColors(false);
}

MarkedTreeWidget::~MarkedTreeWidget()
{
    // The subclass is gone: the base's teardown must not report selections any more.
    disconnect(selectionConnection_);
}

void MarkedTreeWidget::clearRows()
{
    clear();
    ++rebuilds_;
}

void MarkedTreeWidget::keepRowsAsRebuilt()
{
    {
        const QSignalBlocker block(this);
        clearSelection();
        setCurrentItem(nullptr);
    }
    // The block above kept onSelectionChanged from running, so the old marker is removed here by
    // hand.
    for (int i = 0; i < topLevelItemCount(); ++i) topLevelItem(i)->setIcon(0, default_icon);
    ++rebuilds_;
}

void MarkedTreeWidget::setSelectedItem(int idx)
{
    // Rows change in ascending order: from row 2 to row 0, the handler first reports 0 and 2, then
    // 0 alone.
    for (int i = 0; i < topLevelItemCount(); ++i) topLevelItem(i)->setSelected(i == idx);
}

void MarkedTreeWidget::onSelectionChanged()
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (item->isSelected()) {
            item->setIcon(0, selected_icon);
            reportSelectedRow(i);
        } else {
            item->setIcon(0, default_icon);
        }
    }
}

}  // namespace tessary
