// Any bytes as a JSON label-map file: a record (and its maps) or a FileIOError.
#include "host/FileIOError.h"
#include "host/FileIORecords.h"
#include "host/JsonArrays.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const core::Value record = host::json::decode(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        host::records::mapsAndNotesFromRecord(record, QString());
        host::records::labelsFromValue(record);
    } catch (const host::FileIOError&) {
    }
    return 0;
}
