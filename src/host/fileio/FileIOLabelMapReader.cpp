#include "host/fileio/FileIOLabelMapReader.h"

#include "host/fileio/FileIOError.h"
#include "host/fileio/FileIORecords.h"
#include "host/fileio/ImageFileReader.h"
#include "host/fileio/JsonArrays.h"
#include "host/fileio/TiffReader.h"
#include "host/fileio/VrkFormat.h"

#include <algorithm>

namespace host {

namespace {

constexpr qint64 kMaxJsonBytes = qint64{2} << 30;

bool looksLikeJson(const QByteArray& head)
{
    qsizetype i = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < head.size() && QChar::isSpace(static_cast<uchar>(head[i]))) ++i;
    return i < head.size() && (head[i] == '{' || head[i] == '[');
}

// The description as a record. One that opens like a JSON object must be whole: a damaged record
// of ours (a broken escape, a key given twice) must not pass for another program's text and lose
// the names and notes. Other programs' texts (plain, or lists of sections in brackets) give default
// names and no notes, unless they nest deeper than any record: that is no text but a file made to hurt.
core::Value descriptionRecord(const QByteArray& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), [](char c) { return QChar::isSpace(static_cast<uchar>(c)); });
    const bool object = first != text.end() && *first == '{';
    try {
        return json::decode(text, records::tiffDescriptionKeep());
    } catch (const FileIOError& e) {
        if (!object && !dynamic_cast<const json::NestingError*>(&e)) return core::Value();
        throw FileIOError(QStringLiteral("the TIFF description is damaged: %1").arg(QString::fromUtf8(e.what())));
    }
}

LabelMapFileContents fromTiff(QIODevice& device, const QString& name)
{
    tiff::LabelMapPages pages = tiff::readLabelMapPages(device, name);
    LabelMapFileContents out;
    if (pages.description) out.record = descriptionRecord(*pages.description);
    // Pages lost to damage (a flipped page type, a broken link) show here, before any save writes over them.
    records::checkDescriptionAgrees(out.record, pages.pages.size(), pages.reducedPositions);
    const QStringList names = records::pageNames(out.record, pages.pages.size());
    out.maps.emplace();
    for (std::size_t k = 0; k < pages.pages.size(); ++k) out.maps->append(names[static_cast<qsizetype>(k)], std::move(pages.pages[k]));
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
    out.record = std::move(record);
    return out;
}

}  // namespace

LabelMapFileContents decodeLabelMapFile(QIODevice& device, const QString& name, const QString& appName)
{
    const QByteArray head = device.peek(64);
    if (tiff::hasMagic(head)) return fromTiff(device, name);
    if (vrk::hasMagic(head)) return fromRecord(vrk::read(device, records::labelMapRecordKeep(appName)), appName);
    if (looksLikeJson(head)) {
        if (device.size() > kMaxJsonBytes) throw FileIOError(QStringLiteral("the JSON file is too large"));
        return fromRecord(json::decode(device, records::labelMapRecordKeep(appName)), appName);
    }
    LabelMapFileContents out;
    out.maps.emplace();
    out.maps->set(QStringLiteral("Default"), decodeImage(device, name, ImagePurpose::LabelMap));
    return out;
}

}  // namespace host
