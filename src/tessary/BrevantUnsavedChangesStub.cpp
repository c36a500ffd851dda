// TEMPORARY: the per-image marks, until the per-image record carries them. Until then an image
// counts as changed when its maps or notes differ from what was last saved, or else from what its
// label-map file holds (a fresh "Default" map and no notes without one); its name is the key.
#include "Brevant.h"

#include "BrevantMasks.h"
#include "DialogCustomLoader/LoaderSettings.h"
#include "ImageSeriesPaths.h"
#include "LabelMapNaming.h"
#include "host/FileIO.h"

#include <QFileInfo>

namespace tessary {

namespace {

bool sameMaps(const core::LabelMapDict& a, const core::LabelMapDict& b)
{
    if (a.keys() != b.keys()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!a.at(k).second.equals(b.at(k).second)) return false;
    return true;
}

core::LabelMapDict deepCopy(const core::LabelMapDict& maps)
{
    core::LabelMapDict copy;
    for (const auto& [name, map] : maps) copy.set(name, map.copy());
    return copy;
}

}  // namespace

bool BrevantClass::hasUnsavedChanges(int index) const
{
    if (index < 0 || index >= static_cast<int>(list_img.size()) || index >= static_cast<int>(list_mask.size()) ||
        !list_img_fn || index >= list_img_fn->size())
        return false;
    const QString name = list_img_fn->at(index);
    if (_stub_marked.contains(name)) return true;
    const auto i = static_cast<std::size_t>(index);
    const QString notes = index < list_notes.size() ? list_notes.at(index) : QString();
    if (const auto saved = _stub_saved_state.find(name); saved != _stub_saved_state.end())
        return notes != saved->second.notes || !sameMaps(list_mask[i], saved->second.maps);
    // What a custom label loader gave cannot be told from its file here.
    if (data_loader_settings && data_loader_settings->labelLoader()) return false;
    const QString file = list_mask_fn && index < list_mask_fn->size() ? list_mask_fn->at(index) : QString();
    const host::LabelMapRead read = host::FileIO::read_label_map(file);
    const SpatialShape shape = *_spatial_shape(list_img[i]);
    return notes != (read.maps ? read.notes : QString()) || !sameMaps(list_mask[i], _normalize_mask_dict(read.maps, shape));
}

void BrevantClass::markUnsavedChanges(int index)
{
    if (list_img_fn && index >= 0 && index < list_img_fn->size()) _stub_marked.insert(list_img_fn->at(index));
}

void BrevantClass::clearUnsavedChanges(int index)
{
    if (!list_img_fn || index < 0 || index >= list_img_fn->size() || index >= static_cast<int>(list_mask.size())) return;
    const QString name = list_img_fn->at(index);
    _stub_marked.erase(name);
    _stub_saved_state[name] = {deepCopy(list_mask[static_cast<std::size_t>(index)]),
                               index < list_notes.size() ? list_notes.at(index) : QString()};
}

bool BrevantClass::labelFileUnreadable(int index) const
{
    if (index < 0) return false;
    if (list_mask_substituted.contains(static_cast<std::size_t>(index))) return true;
    const QString file = list_mask_fn && index < list_mask_fn->size() ? list_mask_fn->at(index) : QString();
    return !file.isEmpty() && QFileInfo(file).isFile() && !host::FileIO::read_label_map(file).maps;
}

QString BrevantClass::seriesRoot() const
{
    if (!list_img_fn || list_img_fn->isEmpty()) return {};
    for (const QString& name : *list_img_fn)
        if (name.isEmpty() || isWorkspaceImageName(name)) return {};
    try {
        return _common_folder(*list_img_fn);
    } catch (...) {
        return {};
    }
}

}  // namespace tessary
