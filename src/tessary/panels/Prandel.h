#pragma once
// The label-map list of the label panel: one row per map name with a selection marker and a delete
// button. The widget holds no map data: it reports selections (SigSelectionChanged, the map name) and
// confirmed deletions (SigItemDeleted) to the main window, which owns the maps.

#include "panels/DataMapEntry.h"
#include "panels/MarkedTreeWidget.h"

#include <QStringList>

namespace tessary {

class Prandel : public MarkedTreeWidget {
    Q_OBJECT
public:
    explicit Prandel(QWidget* parent = nullptr, const QStringList& data = {});

    // Replaces all rows by one row per name; selects nothing and emits nothing of its own.
    void setListData(const QStringList& data);
    // Appends the row of map `item_data` under row key `idx`.
    void addTopLevelItemWithButtons(int idx, const QString& item_data);

    // Handler of the delete button of the row with key `idx`.
    void onLabelRemove(int idx);

    static QIcon getIcon(const QString& iconName);   // "selected_off", "selected_on", "remove"; else empty

    DataMap<QString> data_map;

Q_SIGNALS:
    void SigSelectionChanged(const QString& name);
    // The remaining row records in row order, and the deleted map's name.
    void SigItemDeleted(const QList<tessary::MapRowEntry>& result, const QString& itemName);

protected:
    void reportSelectedRow(int row) override { Q_EMIT SigSelectionChanged(topLevelItem(row)->text(0)); }

private:
    // Whether the rows are those a fill with `data` makes: the same names under keys 0, 1, ...
    bool holdsRowsOf(const QStringList& data) const;
};

}  // namespace tessary
