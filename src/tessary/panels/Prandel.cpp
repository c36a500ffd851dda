#include "panels/Prandel.h"

#include "panels/ListIcons.h"
#include "core/Prompts.h"
#include "core/SlotGuard.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>

namespace tessary {

namespace {
const QString kDeleteTitle = QStringLiteral("Delete Label Map");
}

Prandel::Prandel(QWidget* parent, const QStringList& data)
    : MarkedTreeWidget(parent, {QStringLiteral("Name"), QStringLiteral("Delete")})
{
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (int idx = 0; idx < data.size(); ++idx) addTopLevelItemWithButtons(idx, data[idx]);
}

bool Prandel::holdsRowsOf(const QStringList& data) const
{
    if (topLevelItemCount() != data.size() || data_map.size() != static_cast<std::size_t>(data.size())) return false;
    for (int idx = 0; idx < data.size(); ++idx) {
        const auto row = data_map.find(idx);
        if (row == data_map.end() || row->second.data != data[idx] || topLevelItem(idx) != row->second.item) return false;
    }
    return true;
}

void Prandel::setListData(const QStringList& data)
{
    // Each step through a series fills the list again, mostly with the names it shows: those rows are
    // kept, as making a row's delete button (a widget with its own style sheet) costs more than the
    // rest of the step's list. A refill still counts as a rebuild: the rows now stand for another
    // image's maps, which a question that was open meanwhile must not delete.
    if (holdsRowsOf(data)) {
        keepRowsAsRebuilt();
        return;
    }
    clearRows();
    data_map.clear();
    for (int idx = 0; idx < data.size(); ++idx) addTopLevelItemWithButtons(idx, data[idx]);
}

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
    if (topLevelItemCount() == 1) {
        core::prompts().message(this, QMessageBox::Warning, kDeleteTitle,
                                QStringLiteral("At least one Label Map is required."), QMessageBox::Ok);
        return;
    }
    // The question runs a nested event loop, during which the list may be refilled (another image
    // shown) or the widget destroyed: the deletion then concerns a row that no longer exists.
    const quint64 rebuildsBefore = rebuilds();
    QPointer<Prandel> self(this);
    const QMessageBox::StandardButton answer = core::prompts().message(
        this, QMessageBox::Warning, kDeleteTitle,
        QStringLiteral("Warning: This action will permanently delete the label map. Are you sure you want to proceed?"),
        QMessageBox::Yes | QMessageBox::No);
    if (!self || answer != QMessageBox::Yes || rebuilds() != rebuildsBefore) return;

    const auto found = data_map.find(idx);
    if (found == data_map.end()) return;
    const MapRowEntry removed = found->second;
    data_map.erase(found);

    const int position = indexOfTopLevelItem(removed.item);
    const bool wasBlocked = blockSignals(true);
    delete takeTopLevelItem(position);
    blockSignals(wasBlocked);

    QList<MapRowEntry> result;
    result.reserve(static_cast<qsizetype>(data_map.size()));
    for (const auto& [key, entry] : data_map) result.append(entry);
    Q_EMIT SigItemDeleted(result, removed.data);
    if (!self) return;

    setSelectedItem(position < topLevelItemCount() ? position : topLevelItemCount() - 1);
}

QIcon Prandel::getIcon(const QString& iconName)
{
    return list_icons::iconByName(iconName, {{"selected_off", list_icons::selected_off},
                                             {"selected_on", list_icons::selected_on},
                                             {"remove", list_icons::remove}});
}

}  // namespace tessary
