/*
 * Serves a list of rows and a list of column titles to Qt views as read-only display values,
 * worked out from the two lists on each call.
 */
#include "panels/TableModel.h"

namespace tessary {

TableModel::TableModel(QVariantList data, QVariantList headers)
    : QAbstractTableModel(nullptr), _data(std::move(data)), _headers(std::move(headers))
{
}

int TableModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(_data.size());
}

int TableModel::columnCount(const QModelIndex&) const
{
    if (_data.isEmpty()) return 0;
    // Only the first row is measured: one of three values gives 3 columns, whatever the later rows
    // hold.
    const QVariant& first = _data.front();
    return first.typeId() == QMetaType::QVariantList ? static_cast<int>(first.toList().size()) : 1;
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= _data.size()) return {};
    return _data.at(index.row());
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    // Columns beyond the given titles get an empty variant.
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < _headers.size() ? _headers.at(section) : QVariant();
    if (orientation == Qt::Vertical) return QString::number(section + 1);
    return {};
}

}  // namespace tessary
