#pragma once
// The labeler view shows one value per pixel: colour images are reduced to their BT.709 luma.

#include "core/NdArray.h"

#include <optional>

namespace tessary {

// nullopt stays nullopt. Arrays that are not H x W x 3 or H x W x 4 come back unchanged (the same
// buffer); H x W x 1 comes back as an H x W view of the same data. Colour input gives
// (0.2126 R + 0.7152 G) + 0.0722 B (alpha ignored) in the input's element type: integers rounded to
// nearest (ties to even) and clipped to the type's range, other types converted as they are.
std::optional<core::NdArray> to_grayscale_image(const std::optional<core::NdArray>& data);

// True for three dimensions with a last axis longer than 1.
bool is_multichannel_image(const std::optional<core::NdArray>& data);

}  // namespace tessary
