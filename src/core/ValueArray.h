#pragma once
// NumPy's asarray for the value model: an array stays the same array (shared buffer); a scalar
// becomes a 0-d array; a nested list of numbers, booleans or arrays becomes one array whose shape is
// the nesting. Element type: bool when every leaf is a boolean, int64 when leaves are integers (and
// booleans), float64 as soon as one leaf is a floating-point number; a list whose leaves are arrays
// of one dtype keeps that dtype, mixed array dtypes give float64 when any is floating, else int64.
// The empty list gives a float64 array of shape (0,).

#include "core/NdArray.h"
#include "core/Value.h"

namespace core {

// core::TypeError for values that are not numeric (none, text, paths, dictionaries);
// core::ValueError for nested lists whose parts differ in shape (an inhomogeneous shape).
NdArray asArray(const Value& value);

}  // namespace core
