#include "maps/LabelMapFit.h"

namespace tessary {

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
        core::NdArray& map = *maps.find(name);
        if (!_map_fits(map, shape) || !map.isContiguous()) map = _normalize_mask_array(map, shape);
    }
    return maps;
}

}  // namespace tessary
