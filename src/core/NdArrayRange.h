#pragma once
// The smallest and largest element of an array: one pass over its memory, split into blocks that
// are reduced on all cores. A new image's automatic levels come from here, so its cost is a
// memory pass, not a single core's loop.

#include "core/NdArray.h"

#include <optional>

namespace core {

struct ValueRange {
    double low = 0.0;
    double high = 0.0;
    bool operator==(const ValueRange&) const = default;
};

// Minimum and maximum over every element of any dtype, shape and strides, NaN skipped; nullopt for
// an empty or all-NaN array. The result equals that of a sequential pass over the elements.
std::optional<ValueRange> valueRange(const NdArray& array);

}  // namespace core
