/*
 * Reads label maps from a device in whichever format its first bytes show: TIFF, VRK, JSON, or
 * else an ordinary image. The file name does not choose the format. TIFF pages take their names
 * and notes from the embedded description, VRK and JSON share one path through the record
 * functions, and a plain image becomes a single map named "Default".
 */
#include "host/FileIOLabelMapReader.h"

#include "host/FileIOError.h"
#include "host/FileIORecords.h"
#include "host/ImageFileReader.h"
#include "host/JsonArrays.h"
#include "host/TiffReader.h"
#include "host/VrkFormat.h"

namespace host {

namespace {

constexpr qint64 kMaxJsonBytes = qint64{2} << 30;

bool looksLikeJson(const QByteArray& head)
{
    // A UTF-8 byte order mark is three bytes long and may come before the white space.
    qsizetype i = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < head.size() && QChar::isSpace(static_cast<uchar>(head[i]))) ++i;
    return i < head.size() && (head[i] == '{' || head[i] == '[');
}

LabelMapFileContents fromTiff(QIODevice& device, const QString& name)
{
    tiff::LabelMapPages pages = tiff::readLabelMapPages(device, name);
    LabelMapFileContents out;
    if (pages.description) {
        // Other programs put plain text here: then the maps keep default names and there are no notes.
        // Nesting beyond any record's is no foreign text but a file made to hurt: refuse it.
        try {
            out.record = json::decode(pages.description->toUtf8());
        } catch (const json::NestingError&) {
            throw;
        } catch (const FileIOError&) {
            out.record = core::Value();
        }
    }
    // There is one name per page and no name occurs twice, so the index below stays in range and
    // no page takes another's place.
    const QStringList names = records::pageNames(out.record, pages.pages.size());
    out.maps.emplace();
    for (std::size_t k = 0; k < pages.pages.size(); ++k) out.maps->set(names[static_cast<qsizetype>(k)], pages.pages[k]);
    out.notes = records::notesOf(out.record);
    out.colormap = pages.colormap;
    return out;
}

LabelMapFileContents fromRecord(core::Value record, const QString& appName)
{
    records::MapsAndNotes found = records::mapsAndNotesFromRecord(record, appName);
    LabelMapFileContents out;
    out.maps = std::move(found.maps);
    out.notes = std::move(found.notes);
    // Moved last, since the maps and notes are read from it above.
    out.record = std::move(record);
    return out;
}

}  // namespace

LabelMapFileContents decodeLabelMapFile(QIODevice& device, const QString& name, const QString& appName)
{
    // Peeking leaves the read position alone, so the chosen decoder still starts at the first
    // byte.
    const QByteArray head = device.peek(64);
    if (tiff::hasMagic(head)) return fromTiff(device, name);
    if (vrk::hasMagic(head)) return fromRecord(vrk::read(device), appName);
    if (looksLikeJson(head)) {
        if (device.size() > kMaxJsonBytes) throw FileIOError(QStringLiteral("the JSON file is too large"));
        return fromRecord(json::decode(device), appName);
    }
    LabelMapFileContents out;
    out.maps.emplace();
    out.maps->set(QStringLiteral("Default"), decodeImage(device, name, ImagePurpose::LabelMap));
    return out;
}

}  // namespace host
