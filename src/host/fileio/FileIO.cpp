/*
 * Joins the decoders and encoders of the neighbouring headers to two shared routes, one for
 * reading and one for writing. Reads go through withFile, which refuses what is not a regular
 * file, opens the rest and turns a failure into one FileIOError that names the path. The throwing
 * forms let that error out, while read_image_file and read_label_map log it and return an empty
 * result. Writes hand a fill callback to writeFileAtomically, so an exception during encoding
 * leaves the old file in place.
 */
#include "host/fileio/FileIO.h"

#include "core/Logging.h"
#include "host/fileio/AtomicFileWriter.h"
#include "host/fileio/FileIOPathKind.h"
#include "host/fileio/ImageFileReader.h"
#include "host/fileio/JsonArrays.h"
#include "host/fileio/TiffLabelMapWriter.h"
#include "host/fileio/VrkFormat.h"

#include <QFile>

#include <functional>

TESSARY_LOGGER(lcFileIO, "FileIO")

namespace host {

namespace {

// Opens `path` for reading and runs `read` on it; every failure becomes a FileIOError that names
// the file. Errors other than ours (a failed allocation, a library's own exception) are caught
// too: a damaged file must never take the program down.
template <class Result> Result withFile(const QString& path, const char* what, const std::function<Result(QFile&)>& read)
{
    // Returns the error instead of throwing it, so that `throw` stands at each place where the
    // path ends.
    auto failure = [&](const QString& reason) {
        return FileIOError(QStringLiteral("Cannot read %1 \"%2\": %3").arg(QString::fromUtf8(what), path, reason));
    };
    if (path.isEmpty()) throw failure(QStringLiteral("no file name given"));
    // Told before opening: a FIFO opened for reading would wait for a writer.
    const PathKind kind = pathStatus(path).kind;
    if (kind == PathKind::Missing) throw failure(QStringLiteral("no such file"));
    if (kind == PathKind::Folder) throw failure(QStringLiteral("it is a folder"));
    if (kind != PathKind::Regular) throw failure(QStringLiteral("it is not a regular file but %1").arg(kindName(kind)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw failure(file.errorString());
    try {
        return read(file);
    } catch (const FileIOError& e) {
        // The decoder's text is taken as the bare reason and gets its prefix here, so `read` must
        // not itself go through withFile, or the prefix would appear twice.
        throw failure(QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler must stay ahead of the general
        // one to be reached.
        throw failure(QStringLiteral("not enough memory"));
    } catch (const std::exception& e) {
        throw failure(QString::fromUtf8(e.what()));
    }
}

// Tests the kind, not the permissions: a regular file the process may not open passes here, fails
// in withFile and is logged, while a missing path or a folder gives an empty result without a log
// line.
bool isReadableFile(const QString& path) { return pathStatus(path).kind == PathKind::Regular; }

}  // namespace

core::NdArray FileIO::load_image_file(const QString& path)
{
    return withFile<core::NdArray>(path, "image file", [&](QFile& file) { return decodeImage(file, path); });
}

std::optional<core::NdArray> FileIO::read_image_file(const QString& path)
{
    if (!isReadableFile(path)) return std::nullopt;
    try {
        return load_image_file(path);
    } catch (const FileIOError& e) {
        // The text is an argument of "%s" because a path may hold a percent sign, which a format
        // string would interpret.
        core::logWarning(lcFileIO(), "%s", e.what());
        return std::nullopt;
    }
}

LabelMapFileContents FileIO::load_label_map_file(const QString& path, const QString& app_name)
{
    return withFile<LabelMapFileContents>(path, "label map file",
                                          [&](QFile& file) { return decodeLabelMapFile(file, path, app_name); });
}

LabelMapRead FileIO::read_label_map(const QString& path) { return read_label_map(path, QString()); }

LabelMapRead FileIO::read_label_map(const QString& path, const QString& app_name)
{
    if (!isReadableFile(path)) return {};
    try {
        LabelMapFileContents contents = load_label_map_file(path, app_name);
        return {std::move(contents.maps), std::move(contents.notes)};
    } catch (const FileIOError& e) {
        core::logWarning(lcFileIO(), "%s", e.what());
        // The same empty pair as for a missing file, so only the log tells the two apart.
        return {};
    }
}

core::Value FileIO::read_vrk_file(const QString& path)
{
    return withFile<core::Value>(path, ".vrk file", [](QFile& file) { return vrk::read(file); });
}

core::Value FileIO::read_json_file(const QString& path)
{
    return withFile<core::Value>(path, "JSON file", [](QFile& file) { return json::decode(file); });
}

void FileIO::write_stack_image_file(const QString& path, const core::NdArray& data, const core::LabelColorTable& colormap,
                                    const core::Value& description)
{
    QByteArray text;
    // Runs before writeFileAtomically, so unsuitable input fails before a temporary file is made.
    // Errors raised here miss the prefix that function adds, hence the one added below.
    try {
        tiff::checkLabelMaps(data);
        // ASCII (\u escapes): the tag is ASCII, and readers that take it for Latin-1 see the same JSON.
        if (!description.isNone())
            text = json::dump(json::toJson(description, json::kArrayTag, [](const core::NdArray&) -> json::Json {
                throw FileIOError(QStringLiteral("the description holds an array"));
            }), false, true);
    } catch (const FileIOError& e) {
        throw FileIOError(QStringLiteral("Cannot write label map TIFF file \"%1\": %2").arg(path, QString::fromUtf8(e.what())));
    }
    writeFileAtomically(path, QStringLiteral("label map TIFF"),
                        [&](QIODevice& device) { tiff::writeLabelMaps(device, data, colormap, text); });
}

void FileIO::write_vrk_file(const QString& path, const core::Value& record)
{
    writeFileAtomically(path, QStringLiteral(".vrk"), [&](QIODevice& device) { vrk::write(device, record); });
}

void FileIO::write_json_file(const QString& path, const core::Value& record)
{
    // Encoding inside the callback lets writeFileAtomically add the path to its errors too.
    writeFileAtomically(path, QStringLiteral("JSON"), [&](QIODevice& device) {
        const QByteArray text = json::encode(record);
        writeAll(device, text.constData(), text.size());
    });
}

}  // namespace host
