#include "series/ImageSetReader.h"

#include "window/BrevantLog.h"
#include "maps/LabelMapFitting.h"
#include "maps/LabelValues.h"
#include "host/FileIO.h"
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
    const std::optional<host::records::ImageIdentity> self = record.identity();
    const QStringList candidates = record.mask_candidates.isEmpty() ? QStringList{record.mask_fn} : record.mask_candidates;
    const QString given = record.given_mask_fn;
    QStringList passedOver;
    std::optional<core::LabelMapDict> maps;
    bool keepACopy = false;
    record.mask_fn.clear();
    record.notes.clear();
    for (const QString& path : candidates) {
        std::optional<ImageSetReaders::LabelMaps> read;
        try {
            read = readers.readLabelMaps(path);
        } catch (const std::exception& e) {
            // The newest file is the user's latest work: a damaged one is reported, not skipped.
            record.mask_fn = path;
            record.label_file_problem = reasonOf(e, path);
            break;
        }
        // Another image's labels are never shown on this one.
        if (read->image && self && !read->image->sameImage(*self)) {
            passedOver.append(QStringLiteral("%1 (labels of %2)").arg(path, read->image->name));
            continue;
        }
        record.mask_fn = path;
        keepACopy = read->keepACopyBeforeSaving;
        maps = std::move(read->maps);
        record.notes = maps ? read->notes : QString();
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
    if (_any_map_cannot_fit(maps, shape))
        record.label_file_problem =
            QStringLiteral("its maps do not fit the image of shape %1").arg(core::NdArray::shapeText({shape.first, shape.second}));
    // What the window read the file as: a save replaces it without a copy only while it is so.
    if (record.label_file_problem.isEmpty() && !keepACopy) record.mask_state = LabelMapFileState::of(record.mask_fn);
    if (!passedOver.isEmpty())
        record.label_file_note = QStringLiteral("Not shown: %1.").arg(passedOver.join(QStringLiteral(", ")));
    else if (!given.isEmpty() && !record.mask_fn.isEmpty() && record.mask_fn != given)
        record.label_file_note = QStringLiteral("Showing the saved labels %1, newer than %2.").arg(record.mask_fn, given);
    record.mask = maps ? _normalize_keeping_fitting(std::move(*maps), shape) : _normalize_mask_dict(std::nullopt, shape);
}

ImageSetReaders hostImageSetReaders(const QString& appName)
{
    ImageSetReaders readers;
    readers.readImage = [](const QString& path) { return host::FileIO::load_image_file(path); };
    readers.readLabelMaps = [appName](const QString& path) -> ImageSetReaders::LabelMaps {
        if (path.isEmpty()) return {};
        host::LabelMapFileContents contents = host::FileIO::load_label_map_file(path, appName);
        return {std::move(contents.maps), std::move(contents.notes), host::records::imageIdentityOf(contents.record, appName)};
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
