/*
 * Turns digit text into two-dimensional UInt8 arrays and back, and paints or counts cells in them;
 * writing goes through at<std::uint8_t>, reading through value().
 */
#pragma once
// Small label maps written as text, one character per pixel ('0'..'9'), for the labeling tests.

#include "core/NdArray.h"

#include <QPoint>

#include <cstdint>
#include <string>
#include <vector>

namespace labeltest {

inline core::NdArray mapFromText(const std::vector<std::string>& rows)
{
    const auto h = static_cast<std::int64_t>(rows.size());
    // The first row sets the width, so every other row must be at least as long; characters beyond
    // that width are ignored.
    const auto w = static_cast<std::int64_t>(rows.empty() ? 0 : rows[0].size());
    core::NdArray map(core::DType::UInt8, {h, w});
    for (std::int64_t r = 0; r < h; ++r)
        for (std::int64_t c = 0; c < w; ++c)
            map.at<std::uint8_t>({r, c}) = static_cast<std::uint8_t>(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] - '0');
    return map;
}

// Undoes mapFromText for values 0 to 9 only: 10 would come out as ':', the character after '9'.
inline std::vector<std::string> mapText(const core::NdArray& map)
{
    std::vector<std::string> rows;
    for (std::int64_t r = 0; r < map.dim(0); ++r) {
        std::string row;
        for (std::int64_t c = 0; c < map.dim(1); ++c) row += static_cast<char>('0' + map.value({r, c}));
        rows.push_back(row);
    }
    return rows;
}

inline core::NdArray zeros(int height, int width)
{
    return core::NdArray(core::DType::UInt8, {height, width});
}

inline int countValue(const core::NdArray& map, int value)
{
    int n = 0;
    for (std::int64_t r = 0; r < map.dim(0); ++r)
        for (std::int64_t c = 0; c < map.dim(1); ++c) n += map.value({r, c}) == value;
    return n;
}

// Both corners are included: rows 1 to 3 and columns 2 to 4 set 9 cells. An end before its start
// sets none.
inline void fill(core::NdArray& map, int row0, int col0, int row1, int col1, int value)
{
    for (int r = row0; r <= row1; ++r)
        for (int c = col0; c <= col1; ++c) map.at<std::uint8_t>({r, c}) = static_cast<std::uint8_t>(value);
}

}  // namespace labeltest
