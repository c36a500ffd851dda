/*
 * Brings label maps of other shapes and types to 8-bit maps of the image's shape.
 * _normalize_mask_array decides: it picks a view of the input by shape and converts that view once
 * at the end, and the mapping versions run it over their entries. The predicates foretell its
 * outcome without converting, so their tests must change together with its branches. The functions
 * that keep fitting maps call it only for the rest, so buffers shared with views survive.
 */
#include "maps/LabelMapFitting.h"

#include "log/BrevantLog.h"
#include "core/Errors.h"

namespace tessary {

namespace {

core::NdArray zeroMap(SpatialShape shape)
{
    return core::NdArray(core::DType::UInt8, {shape.first, shape.second});
}

QString shapeText(SpatialShape shape)
{
    return core::NdArray::shapeText({shape.first, shape.second});
}

// Takes the shape as the source gave it, so that the record names that one and not a squeezed
// form.
core::NdArray cannotNormalize(const core::NdArray::Shape& given, SpatialShape expected)
{
    core::logDebug(lcBrevant(), "Label map shape %s cannot be normalized to %s.",
                   core::NdArray::shapeText(given), shapeText(expected));
    return zeroMap(expected);
}

bool fits(std::int64_t rows, std::int64_t cols, SpatialShape expected)
{
    return rows == expected.first && cols == expected.second;
}

// Serves both kinds of mapping, since either can be walked as pairs of name and map; a plain map
// converts to the optional that the normalisation takes.
template <class Entries> core::LabelMapDict normalizeEntries(const Entries& entries, SpatialShape expected_shape)
{
    core::LabelMapDict result;
    if (entries.empty()) {
        result.set(QStringLiteral("Default"), zeroMap(expected_shape));
        return result;
    }
    for (const auto& [name, mask] : entries) result.set(name, _normalize_mask_array(mask, expected_shape));
    return result;
}

}  // namespace

std::optional<SpatialShape> _spatial_shape(const std::optional<core::NdArray>& image)
{
    if (!image) return std::nullopt;
    if (image->ndim() < 2)
        throw core::ValueError("an image of shape " + image->shapeText().toStdString() + " has no spatial shape");
    return SpatialShape{image->shape()[0], image->shape()[1]};
}

core::NdArray _normalize_mask_array(const std::optional<core::NdArray>& mask, SpatialShape expected_shape)
{
    if (!mask) return zeroMap(expected_shape);
    core::NdArray arr = *mask;  // a view: the input is only read
    const core::NdArray::Shape& shape = mask->shape();
    // A map without pixels (an axis of length 0) has no plane or channel to take.
    if (mask->size() == 0) return cannotNormalize(shape, expected_shape);
    // The order of the two tests settles maps that fit both ways: for a 3 x 3 image, a (3, 3, 3)
    // map is read as channel last. For a 480 x 640 image, (2, 480, 640) fails the first test and
    // gives plane 0.
    if (arr.ndim() == 3) {
        if (fits(shape[0], shape[1], expected_shape))
            arr = arr.channel(0);
        else if (fits(shape[1], shape[2], expected_shape))
            arr = arr.plane(0);
        else
            return cannotNormalize(shape, expected_shape);
    } else if (arr.ndim() != 2) {
        // (1, 1, 480, 640) becomes (480, 640), but (2, 1, 480, 640) becomes 3-D and is refused, as
        // the 3-D branch is already passed. For a 1 x 640 image, (1, 1, 1, 640) loses its row axis
        // too and is refused.
        arr = arr.squeeze();
        if (arr.ndim() != 2) return cannotNormalize(mask->shape(), expected_shape);
    }
    if (!fits(arr.shape()[0], arr.shape()[1], expected_shape)) {
        core::logDebug(lcBrevant(), "Label map shape %s does not match image shape %s.", arr.shapeText(),
                       shapeText(expected_shape));
        return zeroMap(expected_shape);
    }
    return arr.astype(core::DType::UInt8);  // always new storage, one pass
}

core::LabelMapDict _normalize_mask_dict(const std::optional<core::LabelMapDict>& mask_dict, SpatialShape expected_shape)
{
    return mask_dict ? normalizeEntries(*mask_dict, expected_shape) : normalizeEntries(RawMaskDict{}, expected_shape);
}

core::LabelMapDict _normalize_mask_dict(const std::optional<RawMaskDict>& mask_dict, SpatialShape expected_shape)
{
    return normalizeEntries(mask_dict ? *mask_dict : RawMaskDict{}, expected_shape);
}

// A bare std::nullopt would convert equally well to either optional above; this exact match keeps
// such a call from being ambiguous.
core::LabelMapDict _normalize_mask_dict(std::nullopt_t, SpatialShape expected_shape)
{
    return normalizeEntries(RawMaskDict{}, expected_shape);
}

bool _map_fits(const core::NdArray& map, SpatialShape shape)
{
    return map.dtype() == core::DType::UInt8 && map.ndim() == 2 && map.dim(0) == shape.first &&
           map.dim(1) == shape.second;
}

bool _map_can_fit(const core::NdArray& map, SpatialShape shape)
{
    if (map.size() == 0) return false;
    if (map.ndim() == 3)
        return SpatialShape{map.dim(0), map.dim(1)} == shape || SpatialShape{map.dim(1), map.dim(2)} == shape;
    const core::NdArray squeezed = map.ndim() == 2 ? map : map.squeeze();
    return squeezed.ndim() == 2 && SpatialShape{squeezed.dim(0), squeezed.dim(1)} == shape;
}

// For a 480 x 640 image, (480, 640, 3) and (3, 480, 640) give true, (480, 640, 1) false. A map
// that does not fit gives false as well, so this does not replace _map_can_fit.
bool _map_drops_planes(const core::NdArray& map, SpatialShape shape)
{
    if (map.ndim() != 3 || map.size() == 0) return false;
    // Channel last is taken first, as the normalisation takes it.
    if (SpatialShape{map.dim(0), map.dim(1)} == shape) return map.dim(2) > 1;
    return SpatialShape{map.dim(1), map.dim(2)} == shape && map.dim(0) > 1;
}

bool _any_map_cannot_fit(const std::optional<core::LabelMapDict>& maps, SpatialShape shape)
{
    if (!maps) return false;
    for (const auto& [name, map] : *maps)
        if (!_map_can_fit(map, shape)) return true;
    return false;
}

core::LabelMapDict _normalize_keeping_fitting(core::LabelMapDict maps, SpatialShape shape)
{
    if (maps.empty()) return _normalize_mask_dict(maps, shape);
    // One map at a time, each replaced as soon as its normal form exists: at most one extra map is
    // held, however many the file had.
    for (const QString& name : maps.keys()) {
        // The names come from this same mapping, so find has an entry to point to, and assigning
        // through the reference replaces the map in its place.
        core::NdArray& map = *maps.find(name);
        if (!_map_fits(map, shape) || !map.isContiguous()) map = _normalize_mask_array(map, shape);
    }
    return maps;
}

core::NdArray fittedMap(const core::NdArray& map, SpatialShape shape)
{
    // Looser than contiguous: pixels must be adjacent within a row, but rows may lie apart. A view
    // 100 columns wide into a buffer 640 wide has strides 640 and 1 and is kept. With a single
    // column the column stride is never used, so it is not tested.
    if (_map_fits(map, shape) && (map.dim(1) <= 1 || map.strides()[1] == 1)) return map;
    return _normalize_mask_array(map, shape);
}

}  // namespace tessary
