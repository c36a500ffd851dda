#pragma once
// What the label list and the label-map list share: a flat tree whose selected row shows a marker
// icon (the others a transparent one of the same size), selection by position one row at a time,
// and a count of rebuilds so that a handler that ran a modal dialog can tell its rows are gone.

#include <QIcon>
#include <QStringList>
#include <QTreeWidget>

namespace tessary {

class MarkedTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    ~MarkedTreeWidget() override;

    // Leaves the row at position `idx` as the only selected row, changing one row at a time; each
    // change of the selection runs onSelectionChanged. A position outside the rows deselects all.
    void setSelectedItem(int idx);
    // Handler of the tree's selection: sets the markers and reports each selected row in row order.
    void onSelectionChanged();

    QIcon default_icon;
    QIcon selected_icon;

protected:
    MarkedTreeWidget(QWidget* parent, const QStringList& headerLabels);

    // Reports that the row at `row` is selected (the subclass emits its selection signal).
    virtual void reportSelectedRow(int row) = 0;

    // Removes all rows and counts the rebuild.
    void clearRows();
    // Counts a rebuild that keeps the rows (they would be made again as they are): each is left
    // unselected and unmarked, as a new row is, without a selection signal.
    void keepRowsAsRebuilt();
    quint64 rebuilds() const { return rebuilds_; }

private:
    QMetaObject::Connection selectionConnection_;
    quint64 rebuilds_ = 0;
};

}  // namespace tessary
