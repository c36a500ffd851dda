// Loading a label-map file into the current image: its maps join the image's maps under names not
// yet taken, its notes replace the image's notes, and the first map from the file is shown.
#include "window/Brevant.h"
#include "maps/LabelValues.h"

#include "window/BrevantInteraction.h"
#include "log/BrevantLog.h"
#include "maps/LabelMapFitting.h"
#include "panels/Quillet.h"
#include "core/Prompts.h"
#include "host/fileio/FileIO.h"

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
    return mergeUniqueKeys(A, B);
}

void BrevantClass::onLoadLabelMap()
{
    if (series_->loadedImageCount() == 0) {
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
    int index = series_->currentIndex();
    // An index outside the loaded images, or an image that could not be read, has no image to fit
    // the maps to.
    const ImageRecord* target = series_->usableRecord(index);
    if (!target) {
        if (const ImageRecord* failed = series_->loadedRecord(index))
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
        // Stored as bytes, 300 would silently become 44: such a map is refused, as at load.
        if (const QString problem = nonLabelValueProblem(name, target->img_fn, map); !problem.isEmpty()) {
            refuseWithWarning(this, QStringLiteral("The label map was not loaded: %1.").arg(problem));
            return;
        }
    }
    const core::LabelMapDict maps = _normalize_keeping_fitting(std::move(*read.maps), shape);

    // The maps join the image that is current now (a dialog may have been answered meanwhile).
    index = series_->currentIndex();
    const std::optional<int> firstNew = series_->mergeMaps(index, maps, read.notes);
    if (!firstNew) return;
    const ImageRecord* record = series_->usableRecord(index);
    showImageNotes(*this, record->notes);

    const QStringList names = record->mask.keys();
    if (panel) {
        panel->treeWidget_maps->setListData(names);
        panel->treeWidget_maps->setSelectedItem(*firstNew);
    }
    onMapSelectionChanged(names.at(*firstNew));

    core::logInfo(lcBrevant(), "Loaded label map: %s", path);
    if (statusbar) statusbar->showMessage(QStringLiteral("Loaded label map: ") + path, 3000);
}

}  // namespace tessary
