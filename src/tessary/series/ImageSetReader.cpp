#include "series/ImageSetReader.h"

#include "series/LabelFileNote.h"
#include "series/LabelMapLineage.h"
#include "series/LabelMapOwnership.h"

#include "log/BrevantLog.h"
#include "maps/LabelMapFitting.h"
#include "maps/LabelValues.h"
#include "host/fileio/FileIO.h"
#include "core/NdArrayRange.h"
#include "core/PixelFingerprint.h"

#include <QFileInfo>

#include <exception>

namespace tessary {

namespace {

// The file module's errors read "Cannot read <kind> "<path>": <reason>"; the reason alone, since
// the messages built here name the file themselves.
QString reasonOf(const std::exception& error, const QString& path)
{
    const QString text = QString::fromUtf8(error.what());
    const QString marker = QLatin1Char('"') + path + QStringLiteral("\": ");
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? text : text.mid(at + marker.size());
}

void readReferences(ImageRecord& record, const ImageSetReaders& readers)
{
    for (auto [path, reference] : {std::pair{&record.ref1_fn, &record.ref1}, std::pair{&record.ref2_fn, &record.ref2},
                                   std::pair{&record.ref3_fn, &record.ref3}}) {
        *reference = record.img;
        if (path->isEmpty() || !QFileInfo(*path).isFile()) continue;
        try {
            *reference = readers.readImage(*path);
            core::rememberValueRange(**reference);   // the levels of a step to it are then looked up
        } catch (const std::exception& e) {
            core::logWarning(lcBrevant(), "Could not read the reference %s: %s; the image is shown instead.", *path,
                             reasonOf(e, *path));
        }
    }
}

}  // namespace

void readLabelMapsOf(ImageRecord& record, const ImageSetReaders& readers)
{
    const SpatialShape shape = *_spatial_shape(record.img);
    record.label_file_problem.clear();
    record.label_file_note.clear();
    record.mask_state.reset();
    record.read_labels.reset();
    record.label_versions.clear();
    const std::optional<host::records::ImageIdentity> self = record.identity();
    const QStringList candidates = record.mask_candidates.isEmpty() ? QStringList{record.mask_fn} : record.mask_candidates;
    const QString given = record.given_mask_fn;
    std::optional<bool> stemShared;
    const auto shared = [&] {
        if (!stemShared) stemShared = stemSharedBeside(record.img_fn);
        return *stemShared;
    };
    QStringList passedOver;
    std::optional<core::LabelMapDict> maps;
    bool keepACopy = false;
    qsizetype taken = candidates.size();
    record.mask_fn.clear();
    record.notes.clear();
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QString& path = candidates[i];
        std::optional<ImageSetReaders::LabelMaps> read;
        try {
            read = readers.readLabelMaps(path);
        } catch (const std::exception& e) {
            // The newest file is the user's latest work: a damaged one is reported, not skipped.
            record.mask_fn = path;
            record.label_file_problem = reasonOf(e, path);
            taken = i;
            break;
        }
        if (self) {
            // Another image's labels are never shown on this one, nor a file two images could claim.
            const bool otherName = read->image && read->image->name != self->name;
            const bool unclaimed = !read->image && namedAfterStem(path, record.img_fn);
            const LabelFileOwner owner = ownerOfLabelFile(read->image, *self, (otherName || unclaimed) && shared());
            if (owner == LabelFileOwner::AnotherImage || owner == LabelFileOwner::EarlierVersion ||
                (owner == LabelFileOwner::NoRecord && unclaimed && shared())) {
                passedOver.append(QStringLiteral("%1 (%2)").arg(path, ownerText(owner, read->image, *self)));
                continue;
            }
        }
        record.mask_fn = path;
        taken = i;
        keepACopy = read->keepACopyBeforeSaving;
        maps = std::move(read->maps);
        record.notes = maps ? read->notes : QString();
        record.label_versions = std::move(read->versions);
        if (!maps && QFileInfo(path).isFile()) record.label_file_problem = QStringLiteral("it holds no label maps");
        break;
    }
    // A value no label can be would silently become another label (256 becomes 0, unlabelled): the
    // maps are refused as a file that cannot be read is, whichever reader gave them.
    if (maps) {
        for (const auto& [name, map] : *maps) {
            const QString problem = nonLabelValueProblem(name, record.img_fn, map);
            if (problem.isEmpty()) continue;
            record.label_file_problem = problem;
            core::logWarning(lcBrevant(), "Label maps refused: %s", record.label_file_problem);
            maps.reset();
            record.notes.clear();
            break;
        }
    }
    // A map that does not fit the image is neither shown nor saved (as zeros, it would be saved over
    // what it holds): the maps that fit are.
    if (maps) {
        core::LabelMapDict fitting;
        QStringList unfit;
        for (const auto& [name, map] : *maps) {
            if (_map_can_fit(map, shape)) fitting.append(name, map);   // shares the buffer
            else unfit.append(QStringLiteral("%1 %2").arg(name, map.shapeText()));
        }
        if (!unfit.isEmpty()) {
            record.label_file_problem = QStringLiteral("its maps do not fit the image of shape %1: %2")
                                            .arg(core::NdArray::shapeText({shape.first, shape.second}), unfit.join(QStringLiteral(", ")));
            if (fitting.empty()) maps.reset();
            else maps = std::move(fitting);
        }
    }
    // A map of several channels or planes shows its first: the file holds more than the window, so
    // a save keeps it before writing over it.
    QStringList stacked;
    if (maps)
        for (const auto& [name, map] : *maps)
            if (_map_drops_planes(map, shape)) stacked.append(QStringLiteral("%1 %2").arg(name, map.shapeText()));
    if (!stacked.isEmpty()) keepACopy = true;
    // What the window read the file as: a save replaces it without a copy only while it is so.
    if (record.label_file_problem.isEmpty() && !keepACopy) {
        record.mask_state = LabelMapFileState::of(record.mask_fn);
        if (record.mask_state) record.seen_files.push_back(*record.mask_state);
    }
    record.mask = maps ? _normalize_keeping_fitting(std::move(*maps), shape) : _normalize_mask_dict(std::nullopt, shape);
    record.label_file_note =
        labelFileNote(record, passedOver, candidates.mid(std::min(taken + 1, candidates.size())), stacked);
}

ImageSetReaders hostImageSetReaders(const QString& appName)
{
    ImageSetReaders readers;
    readers.readImage = [](const QString& path) { return host::FileIO::load_image_file(path); };
    readers.readLabelMaps = [appName](const QString& path) -> ImageSetReaders::LabelMaps {
        if (path.isEmpty()) return {};
        host::LabelMapFileContents contents = host::FileIO::load_label_map_file(path, appName);
        return {std::move(contents.maps), std::move(contents.notes), host::records::imageIdentityOf(contents.record, appName),
                false, recordedVersions(contents.record, appName)};
    };
    readers.concurrent = true;
    return readers;
}

void readImageSet(ImageRecord& record, const ImageSetReaders& readers)
{
    record.loaded = true;
    record.load_failure.clear();
    record.label_file_problem.clear();
    try {
        const core::DecodeFingerprint fingerprint;   // the decoder takes it while the pixels are in cache
        record.img = readers.readImage(record.img_fn);
        record.fingerprint = fingerprint.of(record.img);
        core::rememberValueRange(record.img);   // measured here, off the GUI thread, not at each showing
        readReferences(record, readers);
        readLabelMapsOf(record, readers);
        return;
    } catch (const std::exception& e) {
        record.load_failure = QStringLiteral("Could not read %1: %2").arg(record.img_fn, reasonOf(e, record.img_fn));
    }
    // The set failed: a placeholder that is never shown as the image nor saved.
    record.img = core::NdArray(core::DType::UInt8, {512, 512});
    record.ref1 = record.ref2 = record.ref3 = record.img;
    record.mask = _normalize_mask_dict(std::nullopt, {512, 512});
    record.notes.clear();
    record.label_file_problem.clear();
    record.fingerprint.reset();
}

}  // namespace tessary
