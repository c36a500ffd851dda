// Any bytes as a ".vrk" file: a record (and its maps) or a FileIOError.
#include "host/fileio/FileIOError.h"
#include "host/fileio/FileIORecords.h"
#include "host/fileio/VrkFormat.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const core::Value record = host::vrk::read(buffer);
        host::records::mapsAndNotesFromRecord(record, QStringLiteral("Tessary"));
    } catch (const host::FileIOError&) {
    }
    // As a label-map reader reads it: only the keys it keeps, and the arrays they refer to.
    buffer.seek(0);
    try {
        const core::Value record = host::vrk::read(buffer, host::records::labelMapRecordKeep(QStringLiteral("Tessary")));
        host::records::mapsAndNotesFromRecord(record, QStringLiteral("Tessary"));
        host::records::imageIdentityOf(record, QStringLiteral("Tessary"));
    } catch (const host::FileIOError&) {
    }
    return 0;
}
