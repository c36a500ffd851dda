// Loading a label-map file into the current image: its maps join the image's maps under names not
// yet taken, its notes replace the image's notes, and the first map from the file is shown.
#include "Brevant.h"

#include "BrevantLog.h"
#include "BrevantMasks.h"
#include "BrevantPanels.h"
#include "Jintor.h"
#include "Quillet.h"
#include "core/Prompts.h"
#include "host/FileIO.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace tessary {

namespace {

void refuse(QWidget* parent, const QString& text)
{
    core::warningBox(parent, QStringLiteral("Warning"), text);
    core::logDebug(lcBrevant(), "%s", text);
}

// The image shape when the raw map fits it (2-D of that shape; 3-D with channels last or planes
// first), else none. Axes of length 1 are not dropped here.
std::optional<SpatialShape> fitShape(const core::NdArray& map, SpatialShape image)
{
    // A 2-D map reports its own shape, whether or not it matches; the caller's comparison with the
    // image shape then refuses it. For a 512 by 640 image, a 3 by 512 by 640 map passes the
    // planes-first test.
    if (map.ndim() == 2) return SpatialShape{map.dim(0), map.dim(1)};
    if (map.ndim() == 3) {
        if (SpatialShape{map.dim(0), map.dim(1)} == image) return image;
        if (SpatialShape{map.dim(1), map.dim(2)} == image) return image;
    }
    return std::nullopt;
}

QString shapeText(SpatialShape shape) { return core::NdArray::shapeText({shape.first, shape.second}); }

}  // namespace

// Maps of A keep their names; a map of B whose name is taken gets the first free numbered ending.
// With "a" and "a_1" in A, an "a" from B becomes "a_2". The test runs against the growing result,
// so names added earlier from B are avoided as well.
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
    if (list_img.empty()) {
        refuse(this, QStringLiteral("No image loaded. Please load an image first."));
        return;
    }
    const QStringList chosen = core::prompts().openFileNames(this, QStringLiteral("Select Label Map Files"), QString(),
                                                             QStringLiteral("Label Map files (*.tiff *.png *.vrk);;All files (*)"));
    if (chosen.isEmpty()) return;
    // The dialog can return several files, but just the first is loaded.
    const QString path = chosen.front();
    host::LabelMapRead read = host::FileIO::read_label_map(path);
    if (!read.maps) {
        refuse(this, QStringLiteral("No valid label map data found in the selected file."));
        return;
    }

    Ui_FormLabelPanel* panel = label_panel_form.get();
    // The spin box counts from 1 and the lists from 0; without a panel the first image is meant.
    auto currentIndex = [panel] { return panel ? panel->spinBox_current_idx->value() - 1 : 0; };
    int index = currentIndex();
    // An index outside the loaded images has no image to fit the maps to.
    if (index < 0 || index >= static_cast<int>(list_img.size())) return;
    const SpatialShape shape = *_spatial_shape(list_img[static_cast<std::size_t>(index)]);
    // Every map is checked before the image's lists are touched, so one map of the wrong shape
    // refuses the whole file and leaves the image as it was.
    for (const auto& [name, map] : *read.maps) {
        if (fitShape(map, shape) != shape) {
            refuse(this, QStringLiteral("Label map shape %1 does not match image shape %2.")
                             .arg(map.shapeText(), shapeText(shape)));
            return;
        }
    }
    const core::LabelMapDict maps = _normalize_mask_dict(read.maps, shape);

    index = currentIndex();
    // The resize comes before the reference below is taken, because growing the vector could move
    // its entries and leave the reference dangling.
    if (static_cast<std::size_t>(index) >= list_mask.size()) list_mask.resize(static_cast<std::size_t>(index) + 1);
    core::LabelMapDict& current = list_mask[static_cast<std::size_t>(index)];
    // Taken before the merge, the old count is the position of the first added map: with two maps
    // already present it is 2.
    const int firstNew = static_cast<int>(current.size());
    current = merge_dicts_unique_keys(current, maps);
    while (list_notes.size() <= index) list_notes.append(QString());
    // A file without notes leaves the image's own notes in place.
    if (!read.notes.isEmpty()) list_notes[index] = read.notes;

    const QString notes = list_notes.at(index);
    // The part before the first "@" is the category and the rest is the text: "Good@blurred edge"
    // gives "Good" and "blurred edge". Without an "@" the category falls back to "Good" and the
    // whole string is the text.
    const qsizetype at = notes.indexOf(QLatin1Char('@'));
    if (QComboBox* category = notesCategoryBox(*this)) {
        // Signals are held back so that filling in the widgets does not reach slots that react to
        // a change by the user; the previous blocking state is restored, not simply switched off.
        const bool blocked = category->blockSignals(true);
        category->setCurrentText(at >= 0 ? notes.left(at) : QStringLiteral("Good"));
        category->blockSignals(blocked);
    }
    if (Ui_Jintor* toolbox = toolbox_form.get()) {
        const bool blocked = toolbox->plainTextEdit_notes->blockSignals(true);
        toolbox->plainTextEdit_notes->setPlainText(at >= 0 ? notes.mid(at + 1) : notes);
        toolbox->plainTextEdit_notes->blockSignals(blocked);
    }

    const QStringList names = current.keys();
    if (panel) {
        panel->treeWidget_maps->setListData(names);
        panel->treeWidget_maps->setSelectedItem(firstNew);
    }
    // Called directly, so the new map is also selected when there is no label panel. The name
    // comes from the merged keys, as the merge may have renamed it.
    onMapSelectionChanged(names.at(firstNew));

    core::logInfo(lcBrevant(), "Loaded label map: %s", path);
    if (statusbar) statusbar->showMessage(QStringLiteral("Loaded label map: ") + path, 3000);
}

}  // namespace tessary
