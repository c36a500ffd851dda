// Writing an image's label maps and notes into the save folder, only ever over a file it may
// replace: what the window shows of the result is the caller's business.
#include "series/SeriesModel.h"

#include "maps/LabelMapFitting.h"
#include "series/LabelMapFileState.h"
#include "series/LabelFileNote.h"
#include "series/LabelMapLineage.h"
#include "series/LabelMapNaming.h"
#include "series/LabelMapOwnership.h"
#include "log/BrevantLog.h"

#include "host/fileio/FileIO.h"
#include "host/fileio/FileIOPathKind.h"
#include "host/fileio/FileIORecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <exception>

namespace tessary {

namespace {

// How many states of label-map files a record remembers having read or written.
constexpr std::size_t kSeenFilesKept = 16;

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

// What a file at a save's place holds, read before it is replaced.
struct TheirLabels {
    LabelMapVersion labels;
    std::vector<std::uint64_t> versions;   // ending with the version of `labels`
};

// Where a save writes, and what must happen to the file there first.
struct SaveTarget {
    enum class Kind {
        Free,        // no file there, or the file as this window read or wrote it
        Reconcile,   // labels of this image the window has not taken in: read, to be reconciled
        KeepAside,   // a file that cannot be taken in (unreadable, maps that do not fit): copied first
    };
    QString path;
    Kind kind = Kind::Free;
    const char* keepReason = nullptr;
    std::optional<TheirLabels> theirs;
    QString refusal;   // not empty: no name is free of another image's labels
};

bool seenAsItIs(const ImageRecord& record, const LabelMapFileState& now)
{
    if (record.mask_state && *record.mask_state == now) return true;
    return std::find(record.seen_files.begin(), record.seen_files.end(), now) != record.seen_files.end();
}

// Why no label-map file can be written at `path`, where no regular file is: what stands there
// instead, or a name longer than a file's name may be. Empty when one can.
QString whyNoFileFits(const QString& path)
{
    const host::PathKind kind = host::pathStatus(path).kind;
    if (kind != host::PathKind::Missing && kind != host::PathKind::Regular) return QStringLiteral("is ") + host::kindName(kind);
    if (QFile::encodeName(QFileInfo(path).fileName()).size() > NAME_MAX) return QStringLiteral("is too long a file name");
    return {};
}

// Why the maps of a file cannot be taken in whole by an image of `shape`; none when they can.
const char* whyNotTakenWhole(const host::LabelMapFileContents& contents, SpatialShape shape)
{
    if (!contents.maps || contents.maps->empty()) return "it holds no label maps";
    for (const auto& [name, map] : *contents.maps) {
        if (!_map_can_fit(map, shape)) return "its maps do not fit the image";
        if (_map_drops_planes(map, shape)) return "its maps hold more planes than the image shows";
    }
    return nullptr;
}

// The first of the image's names whose file may take its maps: a file that does not exist, the file
// as this window read or wrote it, or one of this image's labels (reconciled first) or that cannot
// be read (kept aside first). A file that records another image, or an earlier version of this one,
// is never written over, nor a file that records no image where another image shares the name.
SaveTarget chooseTarget(const ImageRecord& record, const QString& folder, const QStringList& bases, const QString& suffix)
{
    const std::optional<host::records::ImageIdentity> self = record.identity();
    const SpatialShape shape = *_spatial_shape(record.img);
    std::optional<bool> stemShared;
    const auto shared = [&] {
        if (!stemShared) stemShared = stemSharedBeside(record.img_fn);
        return *stemShared;
    };
    QStringList others;
    for (const QString& base : bases) {
        const QString path = folder.isEmpty() ? base + suffix : folder + QLatin1Char('/') + base + suffix;
        const std::optional<LabelMapFileState> now = LabelMapFileState::of(path);
        if (!now) {
            // A name that can hold no file (a folder has it, or it is too long for the file system)
            // passes the save on to the next name, so that the image still has one to save under.
            if (const QString why = whyNoFileFits(path); !why.isEmpty()) {
                others.append(QStringLiteral("%1 %2").arg(path, why));
                continue;
            }
            return SaveTarget{path, SaveTarget::Kind::Free, nullptr, std::nullopt, {}};
        }
        if (seenAsItIs(record, *now)) return SaveTarget{path, SaveTarget::Kind::Free, nullptr, std::nullopt, {}};
        host::LabelMapFileContents contents;
        try {
            contents = host::FileIO::load_label_map_file(path);
        } catch (const std::exception&) {
            return SaveTarget{path, SaveTarget::Kind::KeepAside, "it could not be read", std::nullopt, {}};
        }
        const std::optional<host::records::ImageIdentity> recorded = host::records::imageIdentityOf(contents.record);
        if (self) {
            const bool otherName = recorded && recorded->name != self->name;
            const bool unclaimed = !recorded && namedAfterStem(path, record.img_fn);
            const LabelFileOwner owner = ownerOfLabelFile(recorded, *self, (otherName || unclaimed) && shared());
            if (owner == LabelFileOwner::AnotherImage || owner == LabelFileOwner::EarlierVersion ||
                (owner == LabelFileOwner::NoRecord && unclaimed && shared())) {
                others.append(QStringLiteral("%1 holds %2").arg(path, ownerText(owner, recorded, *self)));
                continue;
            }
        }
        if (const char* why = whyNotTakenWhole(contents, shape))
            return SaveTarget{path, SaveTarget::Kind::KeepAside, why, std::nullopt, {}};
        TheirLabels theirs{LabelMapVersion{_normalize_keeping_fitting(*contents.maps, shape), contents.notes},
                           recordedVersions(contents.record)};
        const std::uint64_t version = labelsVersion(theirs.labels.maps, theirs.labels.notes);
        if (theirs.versions.empty() || theirs.versions.back() != version) theirs.versions = joinedVersions(theirs.versions, {version});
        return SaveTarget{path, SaveTarget::Kind::Reconcile, nullptr, std::move(theirs), {}};
    }
    SaveTarget none;
    none.refusal = QStringLiteral("The labels of %1 were not saved: %2.").arg(record.img_fn, others.join(QStringLiteral("; ")));
    return none;
}

// The labels with nothing drawn yet: what a window that read no file starts from.
LabelMapVersion emptyLabels(SpatialShape shape)
{
    return LabelMapVersion{_normalize_mask_dict(std::nullopt, shape), QString()};
}

bool contains(const std::vector<std::uint64_t>& versions, std::uint64_t version)
{
    return std::find(versions.begin(), versions.end(), version) != versions.end();
}

// How the window's labels and the file's are reconciled before the file is replaced.
struct Reconciled {
    LabelMapVersion labels;        // what is written
    bool keepTheirsAside = false;  // the file is copied first (its conflicting labels were not taken)
    bool cancelled = false;        // the user chose not to save now
    bool merged = false;           // the file's labels joined the window's
};

Reconciled reconcile(const ImageRecord& record, const LabelMapVersion& mine, const LabelMapVersion& base,
                     const std::vector<std::uint64_t>& ourVersions, const TheirLabels& theirs, const QString& path,
                     const SaveRequest& request)
{
    const SpatialShape shape = *_spatial_shape(record.img);
    const std::uint64_t theirVersion = theirs.versions.back();
    // The same labels, or a version this window has already taken in: nothing of theirs is lost.
    if (sameLabels(theirs.labels, mine) || contains(ourVersions, theirVersion)) return {mine};
    const LabelMapVersion empty = emptyLabels(shape);
    const std::uint64_t emptyVersion = labelsVersion(empty.maps, empty.notes);
    const bool grewFromBase = contains(theirs.versions, ourVersions.back());
    const bool bothFromNothing = contains(theirs.versions, emptyVersion) && contains(ourVersions, emptyVersion);
    const bool related = grewFromBase || bothFromNothing;
    const LabelMapVersion& common = grewFromBase ? base : empty;
    const LabelMapMerge keepingMine = mergeLabelMaps(common, mine, theirs.labels, MergeChoice::KeepMine);
    if (related && !keepingMine.hasConflicts()) return {keepingMine.merged, false, false, true};

    ReconcileQuestion question;
    question.image = record.img_fn;
    question.path = path;
    question.related = related;
    question.conflictPixels = keepingMine.conflictPixels;
    question.conflictMaps = keepingMine.conflictMaps;
    question.notesConflict = keepingMine.notesConflict;
    const std::optional<MergeChoice> choice = request.decide ? request.decide(question) : std::optional(MergeChoice::KeepBoth);
    if (!choice) return {mine, false, true};
    if (!related) {
        // Labels of this image from another line of work: nothing tells which of two values is newer.
        switch (*choice) {
        case MergeChoice::KeepMine: return {mine, true};
        case MergeChoice::TakeTheirs: return {theirs.labels, false, false, true};
        case MergeChoice::KeepBoth: {
            LabelMapVersion both{mergeUniqueKeys(mine.maps, theirs.labels.maps), mine.notes};
            if (theirs.labels.notes != mine.notes && !theirs.labels.notes.isEmpty())
                both.notes = mine.notes.isEmpty() ? theirs.labels.notes : mine.notes + QLatin1Char('\n') + theirs.labels.notes;
            return {both, false, false, true};
        }
        }
    }
    const LabelMapMerge settled = mergeLabelMaps(common, mine, theirs.labels, *choice);
    return {settled.merged, *choice == MergeChoice::KeepMine, false, true};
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
    // The stem, the whole name, and last a name of these pixels alone: every image has a place.
    const QStringList bases =
        workspaceImage ? workspaceLabelMapBaseCandidates(source, record.fingerprint) : labelMapBaseCandidates(source, record.fingerprint);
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
    SaveTarget target = chooseTarget(record, folder, bases, suffix);
    if (!target.refusal.isEmpty()) return refused(target.refusal, target.refusal);
    const QString path = target.path;

    // What the window read (or last wrote), and the versions it grew from.
    const LabelMapVersion mine{maps, record.notes};
    // Unknown (a change came without what it replaced): only what the window now holds is known.
    const LabelMapVersion base = (record.unsaved_changes ? record.labelsAsRead() : std::nullopt).value_or(mine);
    std::vector<std::uint64_t> ourVersions = record.label_versions;
    const std::uint64_t baseVersion = labelsVersion(base.maps, base.notes);
    if (ourVersions.empty() || ourVersions.back() != baseVersion) ourVersions = joinedVersions(ourVersions, {baseVersion});

    LabelMapVersion written = mine;
    bool keepAside = target.kind == SaveTarget::Kind::KeepAside;
    bool merged = false;
    if (target.kind == SaveTarget::Kind::Reconcile) {
        const Reconciled reconciled = reconcile(record, mine, base, ourVersions, *target.theirs, path, request);
        if (reconciled.cancelled)
            return refused(QStringLiteral("Not saved: %1 holds other labels of this image, and they were not reconciled.").arg(path));
        written = reconciled.labels;
        keepAside = reconciled.keepTheirsAside;
        merged = reconciled.merged;
        ourVersions = joinedVersions(target.theirs->versions, ourVersions);
    }
    // Without changes or a reconciliation, what is written is the version already hashed.
    const bool writesBase = !record.unsaved_changes && target.kind != SaveTarget::Kind::Reconcile;
    const std::uint64_t writtenVersion = writesBase ? baseVersion : labelsVersion(written.maps, written.notes);
    const std::vector<std::uint64_t> versions = joinedVersions(ourVersions, {writtenVersion});

    ++fileChanges_;
    QString kept;
    if (keepAside) {
        kept = keptCopyName(path);
        if (!QFile::copy(path, kept))
            return refused(QStringLiteral("The earlier label-map file could not be kept."),
                           QStringLiteral("Could not keep the earlier label-map file %1 as %2. Nothing was saved.").arg(path, kept));
        core::logWarning(lcBrevant(), "Kept the earlier label-map file as %s: %s.", kept,
                         target.keepReason ? target.keepReason : "its labels were not all taken in");
    }

    SaveResult result;
    result.outcome = SaveResult::Outcome::Saved;
    result.path = path;
    result.kept = kept;
    try {
        const core::LabelMapDict& out = written.maps;
        if (request.form == LabelMapFileForm::Tiff) {
            const QStringList names = out.keys();
            const core::NdArray data = out.size() == 1 ? out.at(0).second : stackMaps(out, shape);
            core::Value description = host::records::tiffDescription(written.notes, names, self);
            recordVersions(description, versions);
            host::FileIO::write_stack_image_file(path, data, request.colors, description);
            result.message = QStringLiteral("Saved %1 label map(s) to %2").arg(out.size()).arg(path);
            core::logDebug(lcBrevant(), "Saved %d label map(s) to %s - Maps: %s", static_cast<int>(out.size()), path,
                           names.join(QStringLiteral(", ")));
        } else {
            core::Value fileRecord = request.form == LabelMapFileForm::Vrk
                                         ? host::records::vrkRecord(out, request.labels, written.notes, self)
                                         : host::records::jsonRecord(out, written.notes, self);
            recordVersions(fileRecord, versions);
            if (request.form == LabelMapFileForm::Vrk)
                host::FileIO::write_vrk_file(path, fileRecord);
            else
                host::FileIO::write_json_file(path, fileRecord);
            result.message = QStringLiteral("Saved current label map to ") + path;
            core::logDebug(lcBrevant(), "Saved current label map to %s", path);
        }
    } catch (const std::exception& e) {
        return refused(QString::fromUtf8(e.what()));
    }
    // The image now holds what its file holds (the labels of another window joined in), and the
    // next save may replace the file as long as nobody else has changed it.
    const bool replaced = !sameLabels(written, mine);
    record.mask = written.maps;
    record.notes = written.notes;
    record.read_labels.reset();
    record.label_versions = versions;
    // The image's other files stay named in its note; a map given with the series is no saved work.
    QStringList otherFiles = record.mask_candidates;
    otherFiles.removeAll(path);
    otherFiles.removeAll(record.given_mask_fn);
    if (!record.mask_fn.isEmpty() && record.mask_fn != path && record.mask_fn != record.given_mask_fn &&
        !otherFiles.contains(record.mask_fn))
        otherFiles.prepend(record.mask_fn);
    record.mask_fn = path;
    record.mask_candidates = QStringList{path} + otherFiles;
    record.mask_state = LabelMapFileState::of(path);
    if (record.mask_state) {
        record.seen_files.push_back(*record.mask_state);
        if (record.seen_files.size() > kSeenFilesKept) record.seen_files.erase(record.seen_files.begin());
    }
    record.given_mask_fn.clear();
    record.label_file_note = labelFileNote(record, {}, otherFiles);
    // The file on disk now holds the image's maps, so it is also no longer one that could not be read.
    record.unsaved_changes = false;
    record.label_file_problem.clear();
    if (merged) result.message += QStringLiteral("; the labels saved there meanwhile were joined in");
    if (!kept.isEmpty()) result.message += QStringLiteral("; the earlier file was kept as ") + kept;
    if (replaced) {
        if (index == current_ && !record.mask.contains(selectedMap_)) resetSelectedMap();
        Q_EMIT labelsReplaced(index);
    }
    Q_EMIT recordChanged(index);
    return result;
}

}  // namespace tessary
