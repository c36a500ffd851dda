/*
 * Shows label maps as a two-column tree, with the name in one column and a delete button in the
 * other, and keeps data_map in step with the rows. A click on a button leads to onLabelRemove,
 * which asks for confirmation, removes the row, announces the remaining entries and then picks a
 * new selection. Selection changes, by the user or through setSelectedItem, reach
 * onSelectionChanged, which updates the icons and emits the selected name. Refilling the list
 * raises generation_, which makes a pending delete question void.
 */
#include "Prandel.h"

#include "ListIcons.h"
#include "core/Prompts.h"
#include "core/SlotGuard.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>

namespace tessary {

namespace {
const QString kDeleteTitle = QStringLiteral("Delete Label Map");
}

Prandel::Prandel(QWidget* parent, const QStringList& data) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Delete")});
    clear();
    data_map.clear();
    setIconSize(QSize(12, 24));
    default_icon = getIcon(QStringLiteral("selected_off"));
    selected_icon = getIcon(QStringLiteral("selected_on"));
    connect(this, &QTreeWidget::itemSelectionChanged, this,
            [this] { core::guarded("Prandel::onSelectionChanged", [this] { onSelectionChanged(); }); });
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setAlternatingRowColors(false);
    for (int idx = 0; idx < data.size(); ++idx) addTopLevelItemWithButtons(idx, data[idx]);
}

void Prandel::setListData(const QStringList& data)
{
    clear();
    data_map.clear();
    ++generation_;
    for (int idx = 0; idx < data.size(); ++idx) addTopLevelItemWithButtons(idx, data[idx]);
}

// The button captures idx as a key into data_map, not as a row position. After row 1 of 0, 1, 2 is
// deleted, the last row sits at position 1 but its button still passes 2, so keys must not be
// renumbered.
void Prandel::addTopLevelItemWithButtons(int idx, const QString& item_data)
{
    auto* item = new QTreeWidgetItem(this, QStringList{item_data, QString()});
    data_map[idx] = MapRowEntry{item, item_data};
    item->setIcon(0, default_icon);

    auto* deleteButton = new QPushButton();
    deleteButton->setIcon(getIcon(QStringLiteral("remove")));
    deleteButton->setIconSize(QSize(20, 20));
    deleteButton->setMaximumWidth(30);
    deleteButton->setStyleSheet(QStringLiteral("border: none;"));
    setItemWidget(item, 1, deleteButton);
    connect(deleteButton, &QPushButton::clicked, this,
            [this, idx] { core::guarded("Prandel::onLabelRemove", [this, idx] { onLabelRemove(idx); }); });
}

void Prandel::onLabelRemove(int idx)
{
    // The last row cannot be deleted, so a confirmed removal leaves at least one row to select.
    if (topLevelItemCount() == 1) {
        core::prompts().message(this, QMessageBox::Warning, kDeleteTitle,
                                QStringLiteral("At least one Label Map is required."), QMessageBox::Ok);
        return;
    }
    // The question runs a nested event loop, during which the list may be refilled (another image
    // shown) or the widget destroyed: the deletion then concerns a row that no longer exists.
    const quint64 generation = generation_;
    QPointer<Prandel> self(this);
    const QMessageBox::StandardButton answer = core::prompts().message(
        this, QMessageBox::Warning, kDeleteTitle,
        QStringLiteral("Warning: This action will permanently delete the label map. Are you sure you want to proceed?"),
        QMessageBox::Yes | QMessageBox::No);
    // self is tested first, since generation_ cannot be read once the widget is gone. The
    // generation test matters because a refill numbers its rows from 0 again, so idx could match a
    // row of the new list.
    if (!self || answer != QMessageBox::Yes || generation != generation_) return;

    const auto found = data_map.find(idx);
    if (found == data_map.end()) return;
    // Copied before the erase, because the item pointer and the name are both needed afterwards.
    const MapRowEntry removed = found->second;
    data_map.erase(found);

    const int position = indexOfTopLevelItem(removed.item);
    // Taking a row out can change the selection. Blocking signals keeps onSelectionChanged from
    // running until the row is gone and SigItemDeleted has been sent.
    const bool wasBlocked = blockSignals(true);
    delete takeTopLevelItem(position);
    blockSignals(wasBlocked);

    QList<MapRowEntry> result;
    result.reserve(static_cast<qsizetype>(data_map.size()));
    for (const auto& [key, entry] : data_map) result.append(entry);
    Q_EMIT SigItemDeleted(result, removed.data);
    // A receiver of the signal may have destroyed this widget.
    if (!self) return;

    // The row that moved up into the gap is selected, or the new last one: deleting position 2 of
    // 3 rows leaves 2, so position 1 is chosen.
    setSelectedItem(position < topLevelItemCount() ? position : topLevelItemCount() - 1);
}

// Goes through every row, not just the selected one, so that a row that lost the selection gets
// its plain icon back. With nothing selected, no signal is sent.
void Prandel::onSelectionChanged()
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (item->isSelected()) {
            item->setIcon(0, selected_icon);
            Q_EMIT SigSelectionChanged(item->text(0));
        } else {
            item->setIcon(0, default_icon);
        }
    }
}

// An index outside the list, such as -1, clears the selection. Rows whose state changes make the
// tree emit itemSelectionChanged, which leads to onSelectionChanged.
void Prandel::setSelectedItem(int idx)
{
    for (int i = 0; i < topLevelItemCount(); ++i) topLevelItem(i)->setSelected(i == idx);
}

// An unknown name gives an empty icon, not an error.
QIcon Prandel::getIcon(const QString& iconName)
{
    if (iconName == QLatin1String("selected_off")) return list_icons::iconFromBase64(list_icons::selected_off);
    if (iconName == QLatin1String("selected_on")) return list_icons::iconFromBase64(list_icons::selected_on);
    if (iconName == QLatin1String("remove")) return list_icons::iconFromBase64(list_icons::remove);
    return {};
}

}  // namespace tessary
