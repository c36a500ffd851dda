#include "series/LabelMapRecordSearch.h"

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

// The image a label-map file records: a TIFF's from its first page's description alone, without
// decoding a map; a ".vrk" or JSON record read whole.
std::optional<host::records::ImageIdentity> recordedImage(const QString& path)
{
    if (path.endsWith(QLatin1String(".tiff"))) {
        const std::optional<QByteArray> description = host::firstPageDescription(path);
        if (!description) return std::nullopt;
        return host::records::imageIdentityOf(host::json::decode(*description, host::records::tiffDescriptionKeep()));
    }
    return host::records::imageIdentityOf(host::FileIO::load_label_map_file(path).record);
}

}  // namespace

void LabelMapRecordSearch::index()
{
    byImageName_.emplace();
    if (saveFolder_.isEmpty() || !QFileInfo(saveFolder_).isDir()) return;
    QStringList filters;
    for (const QString& suffix : LABEL_MAP_SUFFIXES) filters.append(QLatin1Char('*') + suffix);
    QDirIterator walk(saveFolder_, filters, QDir::Files, QDirIterator::Subdirectories);
    for (int looked = 0; walk.hasNext() && looked < kMaxFilesLooked; ++looked) {
        const QString path = walk.next();
        if (walk.fileInfo().size() > kMaxFileBytes) continue;
        try {
            const std::optional<host::records::ImageIdentity> image = recordedImage(path);
            // Only files whose image is no longer where the file's place says it was: the labels of
            // an image still in its folder are that image's, whatever other image has its name.
            if (!image) continue;
            const QString folder = imageFolderOfPlace(saveFolder_, walk.fileInfo().absolutePath());
            if (!folder.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + image->name)) continue;
            (*byImageName_)[image->name].append(path);
        } catch (const std::exception&) {
            // A file that cannot be read records nothing we could trust.
        }
    }
}

QStringList LabelMapRecordSearch::filesRecording(const QString& imageFileName)
{
    if (!byImageName_) index();
    return byImageName_->value(imageFileName);
}

}  // namespace tessary
