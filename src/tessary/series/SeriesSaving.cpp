// Writing an image's label maps and notes into the save folder, only ever over a file it may
// replace: what the window shows of the result is the caller's business.
#include "series/SeriesModel.h"

#include "maps/LabelMapFitting.h"
#include "series/LabelMapFileState.h"
#include "series/LabelMapNaming.h"
#include "window/BrevantLog.h"

#include "host/FileIO.h"
#include "host/FileIORecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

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

QString absolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

SaveResult outcome(SaveResult::Outcome outcome, const QString& message, const QString& warning = {})
{
    SaveResult result;
    result.outcome = outcome;
    result.message = message;
    result.warning = warning;
    return result;
}

SaveResult refused(const QString& message, const QString& warning = {})
{
    return outcome(SaveResult::Outcome::Refused, message, warning);
}

// Where a save writes, and whether the file there must be kept aside first.
struct SaveTarget {
    QString path;
    const char* keepReason = nullptr;   // none: the file is the one this image read or wrote, as it was
    QString refusal;                    // not empty: no name is free of another image's labels
};

// The image a label-map file records; none when it records none or cannot be read.
std::optional<host::records::ImageIdentity> recordedImage(const QString& path)
{
    try {
        return host::records::imageIdentityOf(host::FileIO::load_label_map_file(path).record);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The first of the image's names whose file may take its maps: a file that does not exist, the
// file this image read or wrote (unchanged since), or one that records no other image (kept aside
// first). A file that records another image is never written over.
SaveTarget chooseTarget(const ImageRecord& record, const QString& folder, const QStringList& bases, const QString& suffix)
{
    const std::optional<host::records::ImageIdentity> self = record.identity();
    QStringList others;
    for (const QString& base : bases) {
        const QString path = folder.isEmpty() ? base + suffix : folder + QLatin1Char('/') + base + suffix;
        const std::optional<LabelMapFileState> now = LabelMapFileState::of(path);
        if (!now) return SaveTarget{path, nullptr, {}};
        if (record.mask_state && *record.mask_state == *now) return SaveTarget{path, nullptr, {}};
        const std::optional<host::records::ImageIdentity> owner = recordedImage(path);
        if (owner && self && !owner->sameImage(*self)) {
            others.append(owner->name == self->name ? QStringLiteral("%1 holds the labels of another image named %2").arg(path, owner->name)
                                                    : QStringLiteral("%1 holds the labels of %2").arg(path, owner->name));
            continue;
        }
        const bool readHere = !record.mask_fn.isEmpty() && absolutePath(record.mask_fn) == now->path;
        if (!readHere) return SaveTarget{path, "the image's maps were not read from it", {}};
        if (!record.mask_state) return SaveTarget{path, "it could not be read into the image", {}};
        return SaveTarget{path, "it changed since the image's maps were read or saved", {}};
    }
    SaveTarget none;
    none.refusal = QStringLiteral("The labels of %1 were not saved: %2.").arg(record.img_fn, others.join(QStringLiteral("; ")));
    return none;
}

QString suffixOf(LabelMapFileForm form)
{
    switch (form) {
    case LabelMapFileForm::Tiff: return QStringLiteral("_lmp.tiff");
    case LabelMapFileForm::Vrk: return QStringLiteral("_lmp.vrk");
    case LabelMapFileForm::Json: return QStringLiteral("_ungradable.json");
    }
    return {};
}

}  // namespace

SaveResult SeriesModel::saveLabelMaps(int index, const SaveRequest& request)
{
    assertGuiThread();
    const ImageRecord* loaded = loadedRecord(index);
    if (!loaded) return refused(QStringLiteral("No image %1 to save.").arg(index + 1));
    // An image that could not be read has no labels of its own: nothing is written for it.
    if (loaded->readFailed())
        return outcome(SaveResult::Outcome::NotSaved, loaded->load_failure + QStringLiteral(": no label-map file is written for it."));
    // Still being read again: its maps are those of its file, and nothing of it is shown yet.
    if (loaded->pixels_released)
        return outcome(SaveResult::Outcome::NotSaved, QStringLiteral("The image is still loading: nothing to save yet."));
    ImageRecord& record = *mutableUsableRecord(index);
    const QString source = record.img_fn;
    if (source.isEmpty()) return refused(QStringLiteral("The image has no name to save its label maps under."));
    const bool workspaceImage = isWorkspaceImageName(source);
    const QStringList bases =
        workspaceImage ? workspaceLabelMapBaseCandidates(source, record.fingerprint) : labelMapBaseCandidates(source);
    const SpatialShape shape = *_spatial_shape(record.img);
    // A map of another shape would be written (and kept) as zeros, losing what it holds: refuse the
    // save instead, leaving the file on disk and the map in memory as they are.
    for (const auto& [name, map] : record.mask) {
        if (_map_can_fit(map, shape)) continue;
        const QString text = QStringLiteral("Label map %1 has shape %2, which does not match image shape %3. Nothing was saved.")
                                 .arg(name, map.shapeText(), core::NdArray::shapeText({shape.first, shape.second}));
        return refused(text, text);
    }
    if (!saveFolder_) return refused(QStringLiteral("No save folder is set: choose one before saving label maps."));
    const core::LabelMapDict maps = _normalize_keeping_fitting(record.mask, shape);
    record.mask = maps;

    // The place depends on the image and the save folder alone, not on what else was loaded.
    const QString folder = workspaceImage ? *saveFolder_ : savedLabelMapFolder(*saveFolder_, source);
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        return refused(QStringLiteral("Could not create the folder %1 for the label maps.").arg(folder));
    const QString suffix = suffixOf(request.form);
    const std::optional<host::records::ImageIdentity> self = record.identity();
    const SaveTarget target = chooseTarget(record, folder, bases, suffix);
    if (!target.refusal.isEmpty()) return refused(target.refusal, target.refusal);
    const QString path = target.path;

    ++fileChanges_;
    QString kept;
    if (target.keepReason) {
        kept = keptCopyName(path);
        if (!QFile::copy(path, kept))
            return refused(QStringLiteral("The earlier label-map file could not be kept."),
                           QStringLiteral("Could not keep the earlier label-map file %1 as %2. Nothing was saved.").arg(path, kept));
        core::logWarning(lcBrevant(), "Kept the earlier label-map file as %s: %s.", kept, target.keepReason);
    }

    SaveResult result;
    result.outcome = SaveResult::Outcome::Saved;
    result.path = path;
    result.kept = kept;
    try {
        if (request.form == LabelMapFileForm::Tiff) {
            const QStringList names = maps.keys();
            const core::NdArray data = maps.size() == 1 ? maps.at(0).second : stackMaps(maps, shape);
            host::FileIO::write_stack_image_file(path, data, request.colors,
                                                 host::records::tiffDescription(record.notes, names, self));
            result.message = QStringLiteral("Saved %1 label map(s) to %2").arg(maps.size()).arg(path);
            core::logDebug(lcBrevant(), "Saved %d label map(s) to %s - Maps: %s", static_cast<int>(maps.size()), path,
                           names.join(QStringLiteral(", ")));
        } else {
            if (request.form == LabelMapFileForm::Vrk)
                host::FileIO::write_vrk_file(path, host::records::vrkRecord(maps, request.labels, record.notes, self));
            else
                host::FileIO::write_json_file(path, host::records::jsonRecord(maps, record.notes, self));
            result.message = QStringLiteral("Saved current label map to ") + path;
            core::logDebug(lcBrevant(), "Saved current label map to %s", path);
        }
    } catch (const std::exception& e) {
        return refused(QString::fromUtf8(e.what()));
    }
    // The file that now holds the image's maps, as it is now: the next save may replace it as long
    // as nobody else has changed it.
    record.mask_fn = path;
    record.mask_candidates = {path};
    record.mask_state = LabelMapFileState::of(path);
    record.label_file_note.clear();
    // The file on disk now holds the image's maps, so it is also no longer one that could not be read.
    record.unsaved_changes = false;
    record.label_file_problem.clear();
    Q_EMIT recordChanged(index);
    if (!kept.isEmpty()) result.message += QStringLiteral("; the earlier file was kept as ") + kept;
    return result;
}

}  // namespace tessary
