// Writing an image's label maps into the save folder (only ever over a file it may replace), the
// "Save as..." button, and choosing the save folder.
#include "window/Brevant.h"

#include "window/BrevantLog.h"
#include "maps/LabelMapFitting.h"
#include "series/LabelMapNaming.h"
#include "panels/Quillet.h"
#include "core/Errors.h"
#include "core/Prompts.h"
#include "host/FileIO.h"
#include "host/FileIORecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>

namespace tessary {

namespace {

// N x H x W: the maps stacked in order (one copy of them all).
core::NdArray stackMaps(const core::LabelMapDict& maps, SpatialShape shape)
{
    core::NdArray stack(core::DType::UInt8, {static_cast<std::int64_t>(maps.size()), shape.first, shape.second});
    std::int64_t k = 0;
    for (const auto& [name, map] : maps) {
        const core::NdArray plane = stack.plane(k++);
        map.asMat().copyTo(plane.asMat());
    }
    return stack;
}

// The first free name for a kept copy of `path`: "<path>.orig", else "<path>.orig.1", ".orig.2", ...
QString keptCopyName(const QString& path)
{
    QString kept = path + QStringLiteral(".orig");
    for (int n = 1; QFileInfo::exists(kept); ++n) kept = path + QStringLiteral(".orig.%1").arg(n);
    return kept;
}

// Copies the file at `path` to a fresh kept-copy name, never replacing an earlier kept copy, and
// returns that name. A failed copy is a warning and a core::ValueError: the save must not go ahead.
QString keepEarlierFile(QWidget* parent, const QString& path, const char* reason)
{
    const QString kept = keptCopyName(path);
    if (!QFile::copy(path, kept)) {
        refuseWithWarning(parent, QStringLiteral("Could not keep the earlier label-map file %1 as %2. Nothing was saved.")
                                      .arg(path, kept));
        throw core::ValueError("The earlier label-map file could not be kept.");
    }
    core::logWarning(lcBrevant(), "Kept the earlier label-map file as %s: %s.", kept, reason);
    return kept;
}

QString absolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace

void BrevantClass::onSelectSaveFolder()
{
    const QString folder = core::prompts().existingDirectory(this, QStringLiteral("Select the folder to save the labels"),
                                                             common_dir.value_or(QString()));
    if (folder.isEmpty()) return;
    if (label_panel_form) label_panel_form->lineEdit_savefolder->setText(folder);
    common_dir = folder;
    chosen_save_folder = folder;
    core::logDebug(lcBrevant(), "Selected save folder: %s", folder);
}

void BrevantClass::onSaveCurrentMap(bool isSaveVrk)
{
    if (!label_panel_form) return;
    const int index = label_panel_form->spinBox_current_idx->value() - 1;
    if (!loadedRecord(index)) return;
    saveLabelMapsOf(index, isSaveVrk);
}

void BrevantClass::saveLabelMapsOf(int index, bool isSaveVrk)
{
    ImageRecord* record = loadedRecord(index);
    if (!label_panel_form || !record) return;
    // An image that could not be read has no labels of its own: nothing is written for it.
    if (record->readFailed()) {
        if (statusbar) statusbar->showMessage(record->load_failure + QStringLiteral(": no label-map file is written for it."), 3000);
        return;
    }
    // Still being read again: its maps are those of its file, and nothing of it is shown yet.
    if (record->pixels_released) {
        if (statusbar) statusbar->showMessage(QStringLiteral("The image is still loading: nothing to save yet."), 3000);
        return;
    }
    const QString source = record->img_fn;
    if (source.isEmpty()) throw core::ValueError("The image has no name to save its label maps under.");
    const bool workspaceImage = isWorkspaceImageName(source);
    const QString base = workspaceImage ? workspaceLabelMapBaseName(source) : labelMapBaseName(source, imagePaths());
    const SpatialShape shape = *_spatial_shape(record->img);
    // A map of another shape would be written (and kept) as zeros, losing what it holds: refuse
    // the save instead, leaving the file on disk and the map in memory as they are.
    for (const auto& [name, map] : record->mask) {
        if (_map_can_fit(map, shape)) continue;
        const QString text = QStringLiteral("Label map %1 has shape %2, which does not match image shape %3. Nothing was saved.")
                                 .arg(name, map.shapeText(), core::NdArray::shapeText({shape.first, shape.second}));
        refuseWithWarning(this, text);
        throw core::ValueError(text.toStdString());
    }
    if (!common_dir) throw core::ValueError("No save folder is set: choose one before saving label maps.");
    const core::LabelMapDict maps = _normalize_keeping_fitting(record->mask, shape);
    record->mask = maps;
    const QString notes = record->notes;

    // Images of one name in different folders of the series get folders of their own.
    const QString folder = workspaceImage ? *common_dir : labelMapFolder(*common_dir, seriesRoot(), source);
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        throw core::ValueError(QStringLiteral("Could not create the folder %1 for the label maps.").arg(folder).toStdString());
    const bool hostFormat = label_panel_form->radioButton_vrk->text() == QLatin1String(".vrk");
    const QString suffix = !isSaveVrk ? QStringLiteral("_lmp.tiff")
                         : hostFormat ? QStringLiteral("_lmp.vrk")
                                      : QStringLiteral("_ungradable.json");
    const QString path = folder.isEmpty() ? base + suffix : folder + QLatin1Char('/') + base + suffix;

    // Only a file this window wrote, or the readable file the maps came from, is replaced as it is:
    // a file that could not be read, or one this image never read, is kept beside it first.
    ++label_map_file_changes;
    QString kept;
    if (QFileInfo(path).isFile() && !written_label_map_files.contains(absolutePath(path))) {
        const bool readHere = !record->mask_fn.isEmpty() && absolutePath(record->mask_fn) == absolutePath(path);
        if (!readHere) kept = keepEarlierFile(this, path, "the image's maps were not read from it");
        else if (labelFileUnreadable(index)) kept = keepEarlierFile(this, path, "it could not be read into the image");
    }

    QString status;
    if (!isSaveVrk) {
        const QStringList names = maps.keys();
        const core::NdArray data = maps.size() == 1 ? maps.at(0).second : stackMaps(maps, shape);
        host::FileIO::write_stack_image_file(path, data, _get_label_colors(), host::records::tiffDescription(notes, names));
        status = QStringLiteral("Saved %1 label map(s) to %2").arg(maps.size()).arg(path);
        core::logDebug(lcBrevant(), "Saved %d label map(s) to %s - Maps: %s", static_cast<int>(maps.size()), path,
                       names.join(QStringLiteral(", ")));
    } else {
        if (hostFormat) host::FileIO::write_vrk_file(path, host::records::vrkRecord(maps, label_list, notes));
        else host::FileIO::write_json_file(path, host::records::jsonRecord(maps, notes));
        status = QStringLiteral("Saved current label map to ") + path;
        core::logDebug(lcBrevant(), "Saved current label map to %s", path);
    }
    written_label_map_files.insert(absolutePath(path));
    record->mask_fn = path;   // the file that now holds the image's maps
    clearUnsavedChanges(index);
    if (!kept.isEmpty()) status += QStringLiteral("; the earlier file was kept as ") + kept;
    if (statusbar) statusbar->showMessage(status, 3000);
}

void BrevantClass::onSaveLabelMapsNow()
{
    if (!label_panel_form) return;
    const int index = label_panel_form->spinBox_current_idx->value() - 1;
    if (!loadedRecord(index)) {
        if (statusbar) statusbar->showMessage(QStringLiteral("No images loaded."), 3000);
        return;
    }
    if (!common_dir) onSelectSaveFolder();
    if (!common_dir) return;
    try {
        saveLabelMapsOf(index, label_panel_form->radioButton_vrk->isChecked());
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Saving failed: ") + QString::fromUtf8(e.what());
        if (statusbar) statusbar->showMessage(message, 3000);
        core::logError(lcBrevant(), "%s", message);
    }
}

}  // namespace tessary
