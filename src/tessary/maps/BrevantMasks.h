#pragma once
// Normalisation of label maps: whatever a reader, a loader function, a file or the workspace gave
// becomes an 8-bit map of exactly the image's spatial shape. A map that cannot be made to fit is
// replaced by an all-zero map with a debug record on the "Brevant" logger; the shape of a map never
// makes these functions fail. They keep no state, never change their input, and their result never
// shares storage with it. Safe to call from the GUI thread and the loader thread.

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

}  // namespace tessary
