#pragma once
// Fitting label maps to their image, in one place: whatever a reader, a loader function, a file or
// the workspace gave becomes an 8-bit map of exactly the image's spatial shape. A map that cannot be
// made to fit is replaced by an all-zero map with a debug record on the "Brevant" logger; the shape
// of a map never makes these functions fail. A map that already fits is kept as it is (same buffer),
// so the views that share it keep sharing it; otherwise the result never shares storage with the
// input. No state; safe to call from the GUI thread and the loader thread.

#include "core/LabelMapDict.h"
#include "core/NdArray.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tessary {

// (height, width): dimensions 0 and 1 of an image array.
using SpatialShape = std::pair<std::int64_t, std::int64_t>;

// A mapping from map name to raw map as a source delivered it, in order; a map may be missing.
using RawMaskDict = std::vector<std::pair<QString, std::optional<core::NdArray>>>;

// (dimension 0, dimension 1) of `image`; none for none. core::ValueError for an array of fewer than
// two dimensions, which has no spatial shape.
std::optional<SpatialShape> _spatial_shape(const std::optional<core::NdArray>& image);

// A new uint8 map of exactly `expected_shape`:
// - none gives a zero map (no record);
// - a 3-D map gives its channel 0 when its first two dimensions fit (checked first), else its plane 0
//   when its last two fit; 3-D maps are never squeezed;
// - other ranks lose their axes of length 1 and must then be 2-D;
// - a map without pixels (an axis of length 0), and one that still does not fit, give a zero map
//   and the debug record
//   "Tessary: Label map shape %s cannot be normalized to %s." or
//   "Tessary: Label map shape %s does not match image shape %s.";
// - elements convert as core::NdArray::astype to uint8 (ints modulo 256, bools 0/1, floats truncated).
core::NdArray _normalize_mask_array(const std::optional<core::NdArray>& mask, SpatialShape expected_shape);

// A new mapping: none or no entry gives {"Default": zero map}; otherwise the same names in the same
// order, each normalised by _normalize_mask_array (a map that does not fit stays, as a zero map).
core::LabelMapDict _normalize_mask_dict(const std::optional<core::LabelMapDict>& mask_dict, SpatialShape expected_shape);
core::LabelMapDict _normalize_mask_dict(const std::optional<RawMaskDict>& mask_dict, SpatialShape expected_shape);
core::LabelMapDict _normalize_mask_dict(std::nullopt_t, SpatialShape expected_shape);

// An 8-bit 2-D map of exactly `shape`.
bool _map_fits(const core::NdArray& map, SpatialShape shape);

// Whether _normalize_mask_array turns `map` into a map of `shape` rather than into zeros: 3-D with
// the image's shape first or last, or 2-D of that shape (other ranks once axes of length 1 are dropped).
bool _map_can_fit(const core::NdArray& map, SpatialShape shape);

// Whether _normalize_mask_array keeps only the first of several channels or planes of `map`: a map
// that fits, but whose file holds more than what the image shows of it.
bool _map_drops_planes(const core::NdArray& map, SpatialShape shape);

// Whether normalising `maps` for an image of `shape` would turn any of them into zeros.
bool _any_map_cannot_fit(const std::optional<core::LabelMapDict>& maps, SpatialShape shape);

// As _normalize_mask_dict, but a map that already fits (and lies contiguous in memory) is kept as it
// is (same buffer); the others are replaced one by one. Maps fresh from a file are moved in, so that
// a read holds no second copy of them.
core::LabelMapDict _normalize_keeping_fitting(core::LabelMapDict maps, SpatialShape shape);

// `map` itself when it is already an 8-bit map of `shape` lying in rows (the views keep sharing its
// buffer), else the normalised copy.
core::NdArray fittedMap(const core::NdArray& map, SpatialShape shape);

}  // namespace tessary
