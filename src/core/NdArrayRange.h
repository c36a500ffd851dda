#pragma once
// The smallest and largest element of an array: one pass over its memory, split into blocks that
// are reduced on all cores. A new image's automatic levels come from here: the reader of a series
// measures them once, beside the decode, and a step to the image only looks them up.

#include "core/NdArray.h"

#include <optional>

namespace core {

struct ValueRange {
    double low = 0.0;
    double high = 0.0;
    bool operator==(const ValueRange&) const = default;
};

// Minimum and maximum over every element of any dtype, shape and strides, NaN skipped; nullopt for
// an empty or all-NaN array. The result equals that of a sequential pass over the elements. An
// array with a remembered range answers from it without reading its elements.
std::optional<ValueRange> valueRange(const NdArray& array);

// Measures the range now, on the calling thread alone, and keeps it with the array
// (NdArray::rememberedRange): a reader calls it off the GUI thread once the elements hold their
// final values, and the views that show the array then only look it up.
void rememberValueRange(NdArray& array);

}  // namespace core
