#pragma once
// The row record of the label list and the label-map list: the row's tree item (owned by the tree)
// and its payload (a label entry, or a map name).

#include "core/LabelEntry.h"

#include <QList>
#include <QString>

#include <map>

class QTreeWidgetItem;

namespace tessary {

template <class Payload> struct DataMapEntry {
    QTreeWidgetItem* item = nullptr;
    Payload data{};
};

using LabelRowEntry = DataMapEntry<core::LabelEntry>;
using MapRowEntry = DataMapEntry<QString>;

// Row key (the row's position when the list was built) to row record, in row order.
template <class Payload> using DataMap = std::map<int, DataMapEntry<Payload>>;

}  // namespace tessary
