// Any bytes as a JSON label-map file: a record (and its maps) or a FileIOError.
#include "host/fileio/FileIOError.h"
#include "host/fileio/FileIORecords.h"
#include "host/fileio/JsonArrays.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const core::Value record = host::json::decode(text);
        host::records::mapsAndNotesFromRecord(record, QString());
        host::records::labelsFromValue(record);
    } catch (const host::FileIOError&) {
    }
    // As the label-map reader and the TIFF description reader keep it.
    try {
        const core::Value record = host::json::decode(text, host::records::labelMapRecordKeep(QStringLiteral("Tessary")));
        host::records::mapsAndNotesFromRecord(record, QStringLiteral("Tessary"));
        host::records::imageIdentityOf(record, QStringLiteral("Tessary"));
    } catch (const host::FileIOError&) {
    }
    try {
        const core::Value description = host::json::decode(text, host::records::tiffDescriptionKeep());
        host::records::checkDescriptionAgrees(description, 2, {});
        host::records::pageNames(description, 3);
    } catch (const host::FileIOError&) {
    }
    return 0;
}
