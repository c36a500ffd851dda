#pragma once
// Colours of the label values: row 0 is (0, 0, 0) for "unlabelled", row k the colour of the k-th
// label entry; padded with (0, 0, 0) rows to at least 256 rows. Goes to the plots and into TIFF files.

#include "core/LabelEntry.h"

#include <QRgb>

#include <array>
#include <vector>

namespace core {

class LabelColorTable {
public:
    using Row = std::array<int, 3>;
    static constexpr int kMinRows = 256;

    LabelColorTable();                                     // 256 rows of (0, 0, 0)
    explicit LabelColorTable(std::vector<Row> rows);       // padded to 256 rows when shorter
    static LabelColorTable fromLabels(const LabelList& labels);

    int rowCount() const { return static_cast<int>(rows_.size()); }
    const Row& row(int k) const { return rows_.at(static_cast<std::size_t>(k)); }
    const std::vector<Row>& rows() const { return rows_; }
    QRgb rgb(int k) const;                                 // opaque colour of row k; black past the end

    bool operator==(const LabelColorTable&) const = default;

private:
    std::vector<Row> rows_;
};

}  // namespace core
