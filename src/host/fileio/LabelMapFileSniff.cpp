#include "host/fileio/LabelMapFileSniff.h"

#include "host/fileio/FileIORecords.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <tiffio.h>

#include <cstdarg>
#include <memory>

namespace host {

namespace {

int dropMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A description larger than this is no record of ours (they hold names and notes); reading it
// would cost more than the answer is worth.
constexpr tmsize_t kLargestAllocation = tmsize_t{16} << 20;

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

}  // namespace

bool isLabelMapDescription(const QByteArray& description)
{
    const QByteArray text = description.trimmed();
    if (!text.startsWith('{')) return false;
    // Most JSON descriptions of other programs name none of our keys: no parse for them.
    const QByteArray appKey = records::kAppKey.toUtf8();
    if (!text.contains("\"map_names\"") && !text.contains("\"total_maps\"") && !text.contains("\"app_name\"")
        && !text.contains('"' + appKey + '"'))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject()) return false;
    const QJsonObject record = document.object();
    return record.value(QStringLiteral("app_name")).toString() == records::kAppKey
           || record.contains(QStringLiteral("map_names")) || record.contains(QStringLiteral("total_maps"))
           || record.value(records::kAppKey).isObject();
}

std::optional<QByteArray> firstPageDescription(const QString& path)
{
    // A pipe or a device named like a TIFF would block the open or read forever.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), dropMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLargestAllocation);
    // "m": plain reads, no mapping of the whole file; "D": the strip tables are not read.
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpenExt(QFile::encodeName(path).constData(), "rmD", options.get()));
    if (!tiff) return std::nullopt;
    const char* description = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEDESCRIPTION, &description) != 1 || !description) return std::nullopt;
    return QByteArray(description);
}

bool hasLabelMapDescription(const QString& path)
{
    const std::optional<QByteArray> description = firstPageDescription(path);
    return description && isLabelMapDescription(*description);
}

}  // namespace host
