// Loading a label-map file into the current image: its maps join the image's maps under names not
// yet taken, its notes replace the image's notes, and the first map from the file is shown.
#include "window/Brevant.h"

#include "window/BrevantInteraction.h"
#include "window/BrevantLog.h"
#include "maps/LabelMapFitting.h"
#include "panels/Quillet.h"
#include "core/Prompts.h"
#include "host/FileIO.h"

#include <QStatusBar>

namespace tessary {

namespace {

// The image shape when the raw map fits it (2-D of that shape; 3-D with channels last or planes
// first), else none. Axes of length 1 are not dropped here.
std::optional<SpatialShape> fitShape(const core::NdArray& map, SpatialShape image)
{
    if (map.ndim() == 2) return SpatialShape{map.dim(0), map.dim(1)};
    if (map.ndim() == 3) {
        if (SpatialShape{map.dim(0), map.dim(1)} == image) return image;
        if (SpatialShape{map.dim(1), map.dim(2)} == image) return image;
    }
    return std::nullopt;
}

QString shapeText(SpatialShape shape) { return core::NdArray::shapeText({shape.first, shape.second}); }

}  // namespace

core::LabelMapDict BrevantClass::merge_dicts_unique_keys(const core::LabelMapDict& A, const core::LabelMapDict& B)
{
    core::LabelMapDict result = A;
    for (const auto& [key, value] : B) {
        QString candidate = key;
        for (int suffix = 1; result.contains(candidate); ++suffix)
            candidate = key + QLatin1Char('_') + QString::number(suffix);
        result.set(candidate, value);
    }
    return result;
}

void BrevantClass::onLoadLabelMap()
{
    if (loadedImageCount() == 0) {
        refuseWithWarning(this, QStringLiteral("No image loaded. Please load an image first."));
        return;
    }
    const QStringList chosen = core::prompts().openFileNames(this, QStringLiteral("Select Label Map Files"), QString(),
                                                             QStringLiteral("Label Map files (*.tiff *.png *.vrk);;All files (*)"));
    if (chosen.isEmpty()) return;
    const QString path = chosen.front();
    host::LabelMapRead read = host::FileIO::read_label_map(path);
    if (!read.maps) {
        refuseWithWarning(this, QStringLiteral("No valid label map data found in the selected file."));
        return;
    }

    Ui_FormLabelPanel* panel = label_panel_form.get();
    auto currentIndex = [panel] { return panel ? panel->spinBox_current_idx->value() - 1 : 0; };
    int index = currentIndex();
    // An index outside the loaded images, or an image that could not be read, has no image to fit
    // the maps to.
    const ImageRecord* target = usableRecord(index);
    if (!target) {
        if (const ImageRecord* failed = loadedRecord(index))
            refuseWithWarning(this, failed->pixels_released && !failed->readFailed()
                                        ? QStringLiteral("The image is still loading. No label map can be loaded into it yet.")
                                        : failed->load_failure + QStringLiteral(". No label map can be loaded into it."));
        return;
    }
    const SpatialShape shape = *_spatial_shape(target->img);
    for (const auto& [name, map] : *read.maps) {
        if (fitShape(map, shape) != shape) {
            refuseWithWarning(this, QStringLiteral("Label map shape %1 does not match image shape %2.")
                             .arg(map.shapeText(), shapeText(shape)));
            return;
        }
    }
    const core::LabelMapDict maps = _normalize_keeping_fitting(std::move(*read.maps), shape);

    // The maps join the image that is current now (a dialog may have been answered meanwhile).
    index = currentIndex();
    ImageRecord* record = usableRecord(index);
    if (!record || _spatial_shape(record->img) != shape) return;
    core::LabelMapDict& current = record->mask;
    const int firstNew = static_cast<int>(current.size());
    current = merge_dicts_unique_keys(current, maps);
    if (!read.notes.isEmpty()) record->notes = read.notes;
    markUnsavedChanges(index);

    showImageNotes(*this, record->notes);

    const QStringList names = current.keys();
    if (panel) {
        panel->treeWidget_maps->setListData(names);
        panel->treeWidget_maps->setSelectedItem(firstNew);
    }
    onMapSelectionChanged(names.at(firstNew));

    core::logInfo(lcBrevant(), "Loaded label map: %s", path);
    if (statusbar) statusbar->showMessage(QStringLiteral("Loaded label map: ") + path, 3000);
}

}  // namespace tessary
