#include "series/LabelMapRecordSearch.h"

#include "series/ImageSeriesPaths.h"
#include "series/LabelMapLineage.h"
#include "series/LabelMapNaming.h"

#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"
#include "host/fileio/JsonArrays.h"
#include "host/fileio/LabelMapFileSniff.h"

#include <QDirIterator>
#include <QFileInfo>

#include <exception>

namespace tessary {

namespace {

// Bounds of the walk: a save folder is a folder of label maps, not a disk to search.
constexpr int kMaxFilesLooked = 5000;
constexpr qint64 kMaxFileBytes = qint64{256} << 20;

// The record of a label-map file: a TIFF's first page's description alone, without decoding a map;
// a ".vrk" or JSON record read whole.
std::optional<core::Value> recordOf(const QString& path)
{
    if (path.endsWith(QLatin1String(".tiff"))) {
        const std::optional<QByteArray> description = host::firstPageDescription(path);
        if (!description) return std::nullopt;
        return host::json::decode(*description, host::records::tiffDescriptionKeep());
    }
    return host::FileIO::load_label_map_file(path).record;
}

}  // namespace

void LabelMapRecordSearch::index()
{
    byImageStem_.emplace();
    if (saveFolder_.isEmpty() || !QFileInfo(saveFolder_).isDir()) return;
    QStringList filters;
    for (const QString& suffix : LABEL_MAP_SUFFIXES) filters.append(QLatin1Char('*') + suffix);
    QDirIterator walk(saveFolder_, filters, QDir::Files, QDirIterator::Subdirectories);
    for (int looked = 0; walk.hasNext() && looked < kMaxFilesLooked; ++looked) {
        const QString path = walk.next();
        if (walk.fileInfo().size() > kMaxFileBytes) continue;
        try {
            const std::optional<core::Value> record = recordOf(path);
            const std::optional<host::records::ImageIdentity> image =
                record ? host::records::imageIdentityOf(*record) : std::nullopt;
            // Only files whose image is no longer where the file's place says it was: the labels of
            // an image still in its folder are that image's, whatever other image has its name.
            if (!image) continue;
            const QString folder = imageFolderOfPlace(saveFolder_, walk.fileInfo().absolutePath());
            if (!folder.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + image->name)) continue;
            // By the stem: an image of the same name has it, and so has the same slice converted.
            (*byImageStem_)[_base_name(image->name)].push_back(files_.size());
            files_.push_back({path, *image, recordedVersions(*record)});
        } catch (const std::exception&) {
            // A file that cannot be read records nothing we could trust.
        }
    }
}

std::vector<RecordedLabelFile> LabelMapRecordSearch::filesRecording(const QString& imageFileName)
{
    if (!byImageStem_) index();
    std::vector<RecordedLabelFile> found;
    for (const std::size_t i : byImageStem_->value(_base_name(imageFileName))) found.push_back(files_[i]);
    return found;
}

}  // namespace tessary
