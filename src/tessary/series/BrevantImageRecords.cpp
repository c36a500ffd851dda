// The series' records as the rest of the window reaches them, and their marks.
#include "window/Brevant.h"

#include "series/ImageSetReader.h"
#include "series/LoaderSetReaders.h"

#include <algorithm>

namespace tessary {

int BrevantClass::loadedImageCount() const
{
    // A binary search, so the loaded records must form an unbroken run from the front: flags true,
    // true, false, false give 2.
    const auto firstUnread = std::partition_point(image_records.begin(), image_records.end(),
                                                  [](const ImageRecord& record) { return record.loaded; });
    return static_cast<int>(firstUnread - image_records.begin());
}

const ImageRecord* BrevantClass::loadedRecord(int index) const
{
    // The range is checked before the cast below, as -1 would become a huge std::size_t.
    if (index < 0 || index >= static_cast<int>(image_records.size())) return nullptr;
    const ImageRecord& record = image_records[static_cast<std::size_t>(index)];
    return record.loaded ? &record : nullptr;
}

ImageRecord* BrevantClass::loadedRecord(int index)
{
    // as_const selects the const overload, where a plain call would enter this method again; the
    // const_cast is sound because the object is not const here.
    return const_cast<ImageRecord*>(std::as_const(*this).loadedRecord(index));
}

const ImageRecord* BrevantClass::usableRecord(int index) const
{
    const ImageRecord* record = loadedRecord(index);
    return record && record->decodedAndUsable() ? record : nullptr;
}

ImageRecord* BrevantClass::usableRecord(int index)
{
    return const_cast<ImageRecord*>(std::as_const(*this).usableRecord(index));
}

QStringList BrevantClass::imagePaths() const
{
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(image_records.size()));
    // Records not yet loaded are listed too, so a path's position equals its record's index.
    for (const ImageRecord& record : image_records) paths.append(record.img_fn);
    return paths;
}

bool BrevantClass::hasUnsavedChanges(int index) const
{
    const ImageRecord* record = usableRecord(index);
    return record && record->unsaved_changes;
}

void BrevantClass::markUnsavedChanges(int index)
{
    // An index for which usableRecord gives null is passed over without a mark.
    if (ImageRecord* record = usableRecord(index)) record->unsaved_changes = true;
}

void BrevantClass::clearUnsavedChanges(int index)
{
    // Asks for a loaded record only, so the marks also go from one that usableRecord would refuse.
    if (ImageRecord* record = loadedRecord(index)) {
        record->unsaved_changes = false;
        record->label_file_problem.clear();
    }
}

void BrevantClass::discardUnsavedChanges(int index)
{
    ImageRecord* record = usableRecord(index);
    if (!record) return;
    // A workspace series reads its label maps with the host's readers; a file series with the
    // readers its images were loaded with.
    const ImageSetReaders readers =
        series_root.isEmpty() ? hostImageSetReaders(extension_name) : loaderSetReaders(data_loader_settings, extension_name);
    // The label maps are read before the mark is dropped, so an exception from the reading leaves
    // the changes marked as unsaved.
    readLabelMapsOf(*record, readers);
    record->unsaved_changes = false;
}

bool BrevantClass::labelFileUnreadable(int index) const
{
    // A mark: it holds whether or not the set's pixels are in memory.
    const ImageRecord* record = loadedRecord(index);
    // An unusable record counts as having no mark.
    if (record && !record->usable()) record = nullptr;
    return record && !record->label_file_problem.isEmpty();
}

QString BrevantClass::seriesRoot() const
{
    return series_root;
}

}  // namespace tessary
