#pragma once
// A plain table model for Qt item views: each row is shown whole in every column of its line.

#include <QAbstractTableModel>
#include <QVariant>

namespace tessary {

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `data`: the rows; a row is a QVariantList or a single value. `headers`: the column titles.
    // Both are kept as given (implicitly shared, not copied) and never changed.
    TableModel(QVariantList data, QVariantList headers);

    int rowCount(const QModelIndex& index = QModelIndex()) const override;
    // 0 without rows; the length of the first row when it is a list; otherwise 1.
    int columnCount(const QModelIndex& index = QModelIndex()) const override;
    // Display role: the whole row of the index (the column is not looked at); other roles: none.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Display role: the header text of a column, or the 1-based row number; otherwise none.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QVariantList _data;
    QVariantList _headers;
};

}  // namespace tessary
