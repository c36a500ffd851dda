#pragma once
// The label list of the label panel: one row per label entry with its name (description as tooltip),
// a colour cell that recolours the label in place and an edit button that opens the modify-label
// dialog. A marker icon shows the selected row. Changes are written into the widget's records and
// reported through SigDataChanged; selections through SigSelectionChanged.

#include "panels/DataMapEntry.h"
#include "panels/MarkedTreeWidget.h"
#include "core/LabelEntry.h"

namespace tessary {

class Opheld : public MarkedTreeWidget {
    Q_OBJECT
public:
    explicit Opheld(QWidget* parent = nullptr, const core::LabelList& data = {});

    // Replaces all rows by one row per entry.
    void setListData(const core::LabelList& data);
    // Appends one row built from `item_data` and enters it in data_map under `idx`.
    void addTopLevelItemWithButtons(int idx, const core::LabelEntry& item_data);

    // Handlers of the colour cell and the edit button of row `idx`.
    void onColorChange(int idx);
    void onLabelEdit(int idx);

    // The widget's records in row order.
    core::LabelList entries() const;

    static QIcon getIcon(const QString& iconName);   // "selected_off", "selected_on", "edit"; else empty

    DataMap<core::LabelEntry> data_map;

Q_SIGNALS:
    void SigSelectionChanged(int row);
    void SigDataChanged(int row, const core::LabelList& entries);

protected:
    void reportSelectedRow(int row) override { Q_EMIT SigSelectionChanged(row); }
};

}  // namespace tessary
