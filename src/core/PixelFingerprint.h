#pragma once
// A 64-bit fingerprint of an array's elements (with its element type and shape): what a label-map
// file records of the image it belongs to, so that it is never shown on, or written over by, another
// image. Stable across runs and machines; one pass over the memory, split over all cores.

#include "core/NdArray.h"

#include <cstdint>

namespace core {

std::uint64_t pixelFingerprint(const NdArray& array);

}  // namespace core
