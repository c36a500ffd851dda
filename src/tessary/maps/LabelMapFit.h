#pragma once
// Label maps that already fit their image: normalising them again would only copy them, and a copy
// would also cut the map off from the views that share its buffer.

#include "maps/BrevantMasks.h"

#include "core/LabelMapDict.h"
#include "core/NdArray.h"

#include <optional>

namespace tessary {

// An 8-bit 2-D map of exactly `shape`.
bool _map_fits(const core::NdArray& map, SpatialShape shape);

// Whether _normalize_mask_array turns `map` into a map of `shape` rather than into zeros: 3-D with
// the image's shape first or last, or 2-D of that shape (other ranks once axes of length 1 are dropped).
bool _map_can_fit(const core::NdArray& map, SpatialShape shape);

// Whether normalising `maps` for an image of `shape` would turn any of them into zeros.
bool _any_map_cannot_fit(const std::optional<core::LabelMapDict>& maps, SpatialShape shape);

// As _normalize_mask_dict, but a map that already fits (and lies contiguous in memory) is kept as it
// is (same buffer); the others are replaced one by one. Maps fresh from a file are moved in, so that
// a read holds no second copy of them.
core::LabelMapDict _normalize_keeping_fitting(core::LabelMapDict maps, SpatialShape shape);

}  // namespace tessary
