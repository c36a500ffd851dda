// Writing the current image's label maps into the save folder, and choosing that folder.
#include "Brevant.h"

#include "BrevantLog.h"
#include "BrevantMasks.h"
#include "ImageSeriesPaths.h"
#include "LabelMapFit.h"
#include "Quillet.h"
#include "core/Errors.h"
#include "core/Prompts.h"
#include "host/FileIO.h"
#include "host/FileIORecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>

#include <cstring>

namespace tessary {

namespace {

// The name label-map files of image `source` start with. A file path loses its folder and its
// extension; a workspace name (ws.stack[0]) is not a path: it is kept whole, so that the images of
// one workspace series do not all share the file "ws".
QString saveBaseName(const QString& source)
{
    if (source.startsWith(QLatin1String("ws.")) && !QFileInfo(source).isFile()) {
        QString name = source;
        for (QChar& c : name)
            if (QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
        return name;
    }
    return _base_name(source);
}

// The folder that receives the label-map file of `source`: the save folder, or, for an image in a
// subfolder of the save folder (a series from several folders saves into their common parent), that
// subfolder, so that images of the same name in different folders never share one file and the
// file lies where the next load looks for it.
QString saveFolderFor(const QString& saveFolder, const QString& source)
{
    if (saveFolder.isEmpty() || !QFileInfo(source).isFile()) return saveFolder;
    const QString relative =
        QDir(QFileInfo(saveFolder).absoluteFilePath()).relativeFilePath(QFileInfo(source).absoluteFilePath());
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative)) return saveFolder;
    return saveFolder + QLatin1Char('/') + relative.left(slash);
}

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

// Before maps that were loaded as zeros (the file's maps did not fit the image) replace the file at
// `path`, the file is copied to "<path>.orig" (an existing copy is kept as it is). False, after a
// warning, when the copy fails: the save must not go ahead.
bool keepEarlierFile(QWidget* parent, const QString& path)
{
    const QString kept = path + QStringLiteral(".orig");
    if (!QFileInfo::exists(path) || QFileInfo::exists(kept)) return true;
    if (!QFile::copy(path, kept)) {
        refuseWithWarning(parent, QStringLiteral("Could not keep the earlier label-map file %1 as %2. Nothing was saved.")
                                      .arg(path, kept));
        return false;
    }
    core::logWarning(lcBrevant(), "Kept the earlier label-map file as %s: its maps did not fit the image.", kept);
    return true;
}

}  // namespace

void BrevantClass::onSelectSaveFolder()
{
    const QString folder = core::prompts().existingDirectory(this, QStringLiteral("Select the folder to save the labels"),
                                                             common_dir.value_or(QString()));
    if (folder.isEmpty()) return;
    if (label_panel_form) label_panel_form->lineEdit_savefolder->setText(folder);
    common_dir = folder;
    core::logDebug(lcBrevant(), "Selected save folder: %s", folder);
}

void BrevantClass::onSaveCurrentMap(bool isSaveVrk)
{
    if (!label_panel_form) return;
    const int index = label_panel_form->spinBox_current_idx->value() - 1;
    ImageRecord* record = loadedRecord(index);
    if (!record) return;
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
    if (record->img_fn.isEmpty()) throw core::ValueError("The current image has no name to save its label maps under.");
    const QString base = saveBaseName(record->img_fn);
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
    const core::LabelMapDict maps = _normalize_keeping_fitting(record->mask, shape);
    record->mask = maps;
    const QString notes = record->notes;
    if (!common_dir) throw core::ValueError("No save folder is set: choose one before saving label maps.");
    const QString folder = saveFolderFor(*common_dir, record->img_fn);
    auto pathOf = [&folder](const QString& fileName) {
        return folder.isEmpty() ? fileName : folder + QLatin1Char('/') + fileName;
    };
    auto keepIfSubstituted = [this, index](const QString& path) {
        if (labelFileUnreadable(index) && !keepEarlierFile(this, path))
            throw core::ValueError("The earlier label-map file could not be kept.");
    };

    if (!isSaveVrk) {
        const QStringList names = maps.keys();
        const core::NdArray data = maps.size() == 1 ? maps.at(0).second : stackMaps(maps, shape);
        const QString path = pathOf(base + QStringLiteral("_lmp.tiff"));
        keepIfSubstituted(path);
        host::FileIO::write_stack_image_file(path, data, _get_label_colors(), host::records::tiffDescription(notes, names));
        if (statusbar)
            statusbar->showMessage(QStringLiteral("Saved %1 label map(s) to %2").arg(maps.size()).arg(path), 3000);
        core::logDebug(lcBrevant(), "Saved %d label map(s) to %s - Maps: %s", static_cast<int>(maps.size()), path,
                       names.join(QStringLiteral(", ")));
        return;
    }
    const bool hostFormat = label_panel_form->radioButton_vrk->text() == QLatin1String(".vrk");
    const QString path = pathOf(base + (hostFormat ? QStringLiteral("_lmp.vrk") : QStringLiteral("_ungradable.json")));
    keepIfSubstituted(path);
    if (hostFormat) host::FileIO::write_vrk_file(path, host::records::vrkRecord(maps, label_list, notes));
    else host::FileIO::write_json_file(path, host::records::jsonRecord(maps, notes));
    if (statusbar) statusbar->showMessage(QStringLiteral("Saved current label map to ") + path, 3000);
    core::logDebug(lcBrevant(), "Saved current label map to %s", path);
}

}  // namespace tessary
