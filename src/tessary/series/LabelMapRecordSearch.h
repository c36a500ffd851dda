#pragma once
// Finding an image's saved labels anywhere under the save folder by the image each file records,
// for when nothing lies at the image's place there: the study folder was renamed, moved or
// converted, or the save folder was chosen by another path. Listed once per discovery, and only
// when needed.

#include "host/fileio/FileIORecords.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tessary {

// A label-map file under the save folder and what it records.
struct RecordedLabelFile {
    QString path;
    host::records::ImageIdentity image;    // the image it records
    std::vector<std::uint64_t> versions;   // the versions its labels grew from, its own last
};

class LabelMapRecordSearch {
public:
    explicit LabelMapRecordSearch(QString saveFolder) : saveFolder_(std::move(saveFolder)) {}
    // The label-map files under the save folder that record an image of this file name or of its
    // stem (scan.png for scan.tif: a study converted to another form), each once. Which of them
    // holds this image's labels is told when they are read.
    std::vector<RecordedLabelFile> filesRecording(const QString& imageFileName);

private:
    void index();
    QString saveFolder_;
    std::vector<RecordedLabelFile> files_;
    std::optional<QHash<QString, std::vector<std::size_t>>> byImageStem_;
};

}  // namespace tessary
