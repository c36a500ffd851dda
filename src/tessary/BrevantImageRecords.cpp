// The series' records as the rest of the window reaches them, and their marks.
#include "Brevant.h"

#include <algorithm>

namespace tessary {

// Binary search that relies on the loaded records forming an unbroken run at the front: with
// loaded flags true, true, false, false it returns 2. A loaded record behind an unread one would
// make the result meaningless.
int BrevantClass::loadedImageCount() const
{
    const auto firstUnread = std::partition_point(image_records.begin(), image_records.end(),
                                                  [](const ImageRecord& record) { return record.loaded; });
    return static_cast<int>(firstUnread - image_records.begin());
}

// Null for an index outside the series, negative ones included, and for a record not yet read, so
// callers test one pointer.
const ImageRecord* BrevantClass::loadedRecord(int index) const
{
    if (index < 0 || index >= static_cast<int>(image_records.size())) return nullptr;
    const ImageRecord& record = image_records[static_cast<std::size_t>(index)];
    return record.loaded ? &record : nullptr;
}

ImageRecord* BrevantClass::loadedRecord(int index)
{
    // Casting const away is valid here because this overload runs only on a non-const window,
    // whose records are themselves mutable.
    return const_cast<ImageRecord*>(std::as_const(*this).loadedRecord(index));
}

const ImageRecord* BrevantClass::usableRecord(int index) const
{
    const ImageRecord* record = loadedRecord(index);
    return record && record->usable() ? record : nullptr;
}

ImageRecord* BrevantClass::usableRecord(int index)
{
    return const_cast<ImageRecord*>(std::as_const(*this).usableRecord(index));
}

// Covers the whole series in index order, including records not yet loaded.
QStringList BrevantClass::imagePaths() const
{
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(image_records.size()));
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
    if (ImageRecord* record = usableRecord(index)) record->unsaved_changes = true;
}

// Goes through loadedRecord, not usableRecord, so a record that loaded but is not usable is reset
// too. Dropping the problem text also makes labelFileUnreadable return false afterwards.
void BrevantClass::clearUnsavedChanges(int index)
{
    if (ImageRecord* record = loadedRecord(index)) {
        record->unsaved_changes = false;
        record->label_file_problem.clear();
    }
}

bool BrevantClass::labelFileUnreadable(int index) const
{
    const ImageRecord* record = usableRecord(index);
    return record && !record->label_file_problem.isEmpty();
}

QString BrevantClass::seriesRoot() const
{
    return series_root;
}

}  // namespace tessary
