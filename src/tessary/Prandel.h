#pragma once
// The label-map list of the label panel: one row per map name with a selection marker and a delete
// button. The widget holds no map data: it reports selections (SigSelectionChanged, the map name) and
// confirmed deletions (SigItemDeleted) to the main window, which owns the maps.

#include "DataMapEntry.h"

#include <QIcon>
#include <QStringList>
#include <QTreeWidget>

namespace tessary {

class Prandel : public QTreeWidget {
    Q_OBJECT
public:
    explicit Prandel(QWidget* parent = nullptr, const QStringList& data = {});

    // Replaces all rows by one row per name; selects nothing and emits nothing of its own.
    void setListData(const QStringList& data);
    // Selects the row at position `idx` and deselects every other row, one row at a time.
    void setSelectedItem(int idx);
    // Appends the row of map `item_data` under row key `idx`.
    void addTopLevelItemWithButtons(int idx, const QString& item_data);

    // Handlers: the delete button of the row with key `idx`, and the tree's selection.
    void onLabelRemove(int idx);
    void onSelectionChanged();

    static QIcon getIcon(const QString& iconName);   // "selected_off", "selected_on", "remove"; else empty

    DataMap<QString> data_map;
    QIcon default_icon;
    QIcon selected_icon;

Q_SIGNALS:
    void SigSelectionChanged(const QString& name);
    // The remaining row records in row order, and the deleted map's name.
    void SigItemDeleted(const QList<tessary::MapRowEntry>& result, const QString& itemName);

private:
    // Counts rebuilds, so that a deletion confirmed after a rebuild does not remove another map.
    quint64 generation_ = 0;
};

}  // namespace tessary
