/*
 * Turns a label list into colour rows and looks up one row as a QRgb, with short tables filled up
 * to kMinRows by the constructors.
 */
#include "core/LabelColorTable.h"

#include <algorithm>

namespace core {

LabelColorTable::LabelColorTable() : rows_(kMinRows, Row{0, 0, 0}) {}

LabelColorTable::LabelColorTable(std::vector<Row> rows) : rows_(std::move(rows))
{
    if (rows_.size() < kMinRows) rows_.resize(kMinRows, Row{0, 0, 0});
}

LabelColorTable LabelColorTable::fromLabels(const LabelList& labels)
{
    std::vector<Row> rows;
    rows.reserve(labels.size() + 1);
    // Row 0 comes before the labels, so labels[0] gets row 1 and 300 labels give 301 rows.
    rows.push_back(Row{0, 0, 0});
    for (const LabelEntry& entry : labels)
        rows.push_back(Row{entry.colorbutton.red(), entry.colorbutton.green(), entry.colorbutton.blue()});
    return LabelColorTable(std::move(rows));
}

QRgb LabelColorTable::rgb(int k) const
{
    if (k < 0 || k >= rowCount()) return qRgb(0, 0, 0);
    const Row& r = rows_[static_cast<std::size_t>(k)];
    // The constructor takes any ints: 300 becomes 255 here and -5 becomes 0.
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    return qRgb(clamp(r[0]), clamp(r[1]), clamp(r[2]));
}

}  // namespace core
