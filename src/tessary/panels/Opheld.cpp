/*
 * Shows label entries as editable rows and keeps a record of each in data_map, under the key that
 * the row's colour cell and edit button carry in their lambdas. A colour change goes through
 * onColorChange and an edit through onLabelEdit; both change the record first and then emit
 * SigDataChanged with a copy of the records. setListData replaces rows and records together and
 * raises the rebuild count, by which onLabelEdit notices that the rows were replaced while its
 * dialog was open.
 */
#include "panels/Opheld.h"

#include "panels/ListIcons.h"
#include "panels/Tambrel.h"
#include "core/Prompts.h"
#include "core/SlotGuard.h"
#include "graphics/plot/ColorButton.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>

namespace tessary {

Opheld::Opheld(QWidget* parent, const core::LabelList& data)
    : MarkedTreeWidget(parent, {QStringLiteral("Label"), QStringLiteral("Color"), QStringLiteral("Edit")})
{
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::Stretch);
    header()->setSectionResizeMode(2, QHeaderView::Fixed);
    setColumnWidth(2, 20);
    for (int idx = 0; idx < static_cast<int>(data.size()); ++idx) addTopLevelItemWithButtons(idx, data[idx]);
}

void Opheld::setListData(const core::LabelList& data)
{
    clearRows();
    // The records point at the items that clearRows has just deleted, so they must go before new
    // rows are entered under the same keys.
    data_map.clear();
    for (int idx = 0; idx < static_cast<int>(data.size()); ++idx) addTopLevelItemWithButtons(idx, data[idx]);
}

void Opheld::addTopLevelItemWithButtons(int idx, const core::LabelEntry& item_data)
{
    // Giving the tree as parent appends the item at once, which setItemWidget below needs, as it
    // works on items already in the tree.
    auto* item = new QTreeWidgetItem(this, QStringList{item_data.label, QString(), QString()});
    item->setToolTip(0, item_data.description);
    item->setIcon(0, default_icon);
    data_map[idx] = LabelRowEntry{item, item_data};

    auto* colorCell = new graphics::ColorButton(this, item_data.colorbutton);
    setItemWidget(item, 1, colorCell);
    connect(colorCell, &graphics::ColorButton::sigColorChanged, this, [this, idx](graphics::ColorButton* cell) {
        // A cell whose dialog outlived a rebuild of the rows no longer speaks for row idx.
        const auto row = data_map.find(idx);
        if (row == data_map.end() || itemWidget(row->second.item, 1) != cell) return;
        core::guarded("Opheld::onColorChange", [this, idx] { onColorChange(idx); });
    });

    auto* editButton = new QPushButton(this);
    editButton->setIconSize(QSize(20, 20));
    editButton->setMaximumWidth(30);
    editButton->setIcon(getIcon(QStringLiteral("edit")));
    editButton->setStyleSheet(QStringLiteral("border: none;"));
    setItemWidget(item, 2, editButton);
    connect(editButton, &QPushButton::clicked, this,
            [this, idx] { core::guarded("Opheld::onLabelEdit", [this, idx] { onLabelEdit(idx); }); });
}

core::LabelList Opheld::entries() const
{
    core::LabelList result;
    result.reserve(data_map.size());
    for (const auto& [key, entry] : data_map) result.push_back(entry.data);
    return result;
}

void Opheld::onColorChange(int idx)
{
    const auto found = data_map.find(idx);
    if (found == data_map.end()) return;
    const auto* colorCell = qobject_cast<graphics::ColorButton*>(itemWidget(found->second.item, 1));
    if (!colorCell) return;
    const QColor color = colorCell->color();
    // Only red, green and blue are taken over, so the stored colour is opaque: (10, 20, 30) with
    // alpha 128 is kept with alpha 255.
    found->second.data.colorbutton = QColor(color.red(), color.green(), color.blue());
    Q_EMIT SigDataChanged(idx, entries());
}

void Opheld::onLabelEdit(int idx)
{
    const auto found = data_map.find(idx);
    if (found == data_map.end()) return;
    const core::LabelEntry edited = found->second.data;
    const quint64 rebuildsBefore = rebuilds();

    // The dialog runs a nested event loop, during which the rows (or this widget) may be rebuilt or
    // destroyed; nothing captured before it is trusted afterwards.
    QPointer<Opheld> self(this);
    QPointer<Tambrel> dialog = new Tambrel(this, edited);
    const int result = core::prompts().execDialog(dialog);
    // The QPointer is null if the dialog was destroyed while it ran; there are then no results to
    // read and nothing to delete.
    if (!dialog) return;
    const QString label_name = dialog->label_name;
    const QColor label_color = dialog->label_color;
    const QString label_description = dialog->label_description;
    // The results are copied out above, as the dialog ends here whether it was accepted or not.
    delete dialog;
    if (!self || result != QDialog::Accepted) return;

    // Looked up again by key, because setListData clears data_map and would leave `found`
    // dangling.
    const auto row = data_map.find(idx);
    if (row == data_map.end()) return;
    // After a rebuild the key may name another label: write back only onto the label that was edited.
    if (rebuilds() != rebuildsBefore && row->second.data != edited) return;

    QTreeWidgetItem* item = row->second.item;
    item->setText(0, label_name);
    item->setToolTip(0, label_description);
    if (auto* colorCell = qobject_cast<graphics::ColorButton*>(itemWidget(item, 1))) {
        // A signal from setColor would run onColorChange, which emits SigDataChanged while the
        // record still has its old name.
        const bool wasBlocked = colorCell->blockSignals(true);
        colorCell->setColor(label_color);
        colorCell->blockSignals(wasBlocked);
    }
    row->second.data.label = label_name;
    row->second.data.colorbutton = label_color;
    row->second.data.description = label_description;
    Q_EMIT SigDataChanged(idx, entries());
}

QIcon Opheld::getIcon(const QString& iconName)
{
    return list_icons::iconByName(iconName, {{"selected_off", list_icons::selected_off},
                                             {"selected_on", list_icons::selected_on},
                                             {"edit", list_icons::edit}});
}

}  // namespace tessary
