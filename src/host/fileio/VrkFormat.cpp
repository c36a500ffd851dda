/*
 * Stores a record, a tree of values that may contain arrays, as a fixed binary prefix, a JSON
 * header and the compressed blocks of the arrays. In the JSON each array is replaced by a tagged
 * index into a list of descriptions, and the blocks follow in the order of that list, with no
 * offsets written. Writing therefore compresses everything before the first byte goes out. Reading
 * derives the offsets from the block sizes, fetches the arrays the record refers to in one forward
 * pass, inflates them together and puts them back in place of their references.
 */
#include "host/fileio/VrkFormat.h"

#include "host/fileio/AtomicFileWriter.h"
#include "host/fileio/FileIODeflate.h"
#include "host/fileio/FileIOError.h"
#include "host/fileio/JsonArrays.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace host::vrk {

namespace {

// 8 bytes of signature, 4 of version (from byte 8) and 8 of header length (from byte 12).
constexpr qint64 kFixedHeaderBytes = 20;
constexpr std::uint64_t kMaxHeaderBytes = 256ull << 20;

// One item of the header's "arrays" list. The block sizes are compressed sizes in file order;
// their sum is the array's length in the file.
struct ArrayEntry {
    json::ArrayHeader header;
    std::vector<std::uint64_t> blockSizes;
};

// A device may return fewer bytes than asked for, or none on an error; both end in the same
// exception, so callers can rely on the full size.
QByteArray readExactly(QIODevice& device, qint64 size, const char* what)
{
    QByteArray bytes = device.read(size);
    if (bytes.size() != size) throw FileIOError(QStringLiteral("the file is cut short in its %1").arg(QString::fromUtf8(what)));
    return bytes;
}

ArrayEntry parseEntry(const core::Value& entry)
{
    auto invalid = [] { return FileIOError(QStringLiteral("the header describes an array wrongly")); };
    if (!entry.dict()) throw invalid();
    ArrayEntry out;
    try {
        out.header = json::parseArrayHeader(entry);
    } catch (const FileIOError&) {
        // Replaces the parser's own message, so that every malformed description reports the same
        // error.
        throw invalid();
    }
    const core::Value* blocks = entry.item(QStringLiteral("blocks"));
    const auto sizes = blocks ? json::integersOf(*blocks) : std::nullopt;
    if (!sizes) throw invalid();
    out.blockSizes.reserve(sizes->size());
    for (const std::int64_t size : *sizes) {
        // Tested before the cast, which would turn -1 into 2^64 - 1.
        if (size < 0) throw invalid();
        out.blockSizes.push_back(static_cast<std::uint64_t>(size));
    }
    return out;
}

// What is read of the header: the record (all of it, or what `keep` keeps) and the array
// descriptions, whose shapes and block sizes come as arrays (a byte or 8 per number, not a value each).
json::KeepRule headerKeep(const json::KeepRule& keep)
{
    // The caller's rule knows only paths inside the record, so the leading "record" is cut off:
    // record/a/b is asked as a/b. Without a rule, the answer All for "record" itself has to settle
    // everything below it, since there is no rule to call.
    return [keep](const QStringList& path) {
        if (path.front() == QLatin1String("arrays")) return json::Keep::Numbers;
        if (path.front() != QLatin1String("record")) return json::Keep::Nothing;
        if (path.size() == 1) return keep ? json::Keep::Chosen : json::Keep::All;
        return keep(path.mid(1));
    };
}

}  // namespace

bool hasMagic(const QByteArray& firstBytes)
{
    // The length comes first, so that memcmp never reads past a shorter buffer.
    return firstBytes.size() >= 8 && std::memcmp(firstBytes.constData(), kMagic, 8) == 0;
}

void write(QIODevice& device, const core::Value& record)
{
    std::vector<deflate::CompressedArray> arrays;
    json::Json arraysJson = json::Json::array();
    // Called for each array met in the record. The compressed array and its description are
    // appended in step, so one index serves both lists: the first array becomes a reference to 0,
    // the next to 1.
    const json::Json recordJson = json::toJson(record, kArrayTag, [&](const core::NdArray& array) {
        arrays.push_back(deflate::compressArray(array));
        const deflate::CompressedArray& packed = arrays.back();
        json::Json entry = json::arrayHeaderJson(packed.dtype, packed.shape, packed.chunkBytes);
        json::Json blocks = json::Json::array();
        for (const auto& chunk : packed.chunks) blocks.push_back(chunk.size());
        entry["blocks"] = std::move(blocks);
        arraysJson.push_back(std::move(entry));
        json::Json reference = json::Json::object();
        reference[kArrayTag.toStdString()] = arrays.size() - 1;
        return reference;
    });
    json::Json header = json::Json::object();
    header["record"] = recordJson;
    header["arrays"] = std::move(arraysJson);
    const QByteArray headerText = json::dump(header, false);

    char fixed[kFixedHeaderBytes];
    std::memcpy(fixed, kMagic, 8);
    qToLittleEndian<std::uint32_t>(kVersion, fixed + 8);
    qToLittleEndian<std::uint64_t>(static_cast<std::uint64_t>(headerText.size()), fixed + 12);
    writeAll(device, fixed, kFixedHeaderBytes);
    writeAll(device, headerText.constData(), headerText.size());
    // Nothing separates the blocks; the reader finds them only by the sizes in the header, so this
    // order must stay that of the "arrays" list.
    for (const auto& array : arrays)
        for (const auto& chunk : array.chunks) writeAll(device, chunk.data(), static_cast<qint64>(chunk.size()));
}

core::Value read(QIODevice& device, const json::KeepRule& keep)
{
    const QByteArray fixed = device.read(kFixedHeaderBytes);
    // Tested before the length, so that a short foreign file is reported as no .vrk file and only
    // one with the signature as cut short.
    if (!hasMagic(fixed)) throw FileIOError(QStringLiteral("not a .vrk file (no .vrk signature)"));
    if (fixed.size() < kFixedHeaderBytes) throw FileIOError(QStringLiteral("the file is cut short in its header"));
    const auto version = qFromLittleEndian<std::uint32_t>(fixed.constData() + 8);
    if (version != kVersion)
        throw FileIOError(QStringLiteral("the .vrk format version %1 is not supported (this program reads version %2)")
                              .arg(version).arg(kVersion));
    const auto headerBytes = qFromLittleEndian<std::uint64_t>(fixed.constData() + 12);
    const qint64 available = device.isSequential() ? -1 : device.size() - device.pos();
    if (headerBytes > kMaxHeaderBytes || (available >= 0 && headerBytes > static_cast<std::uint64_t>(available)))
        throw FileIOError(QStringLiteral("the header claims %1 bytes, more than the file holds").arg(headerBytes));
    // Parsed as it is read: only what is kept of it costs memory.
    const qint64 headerStart = device.pos();
    core::Value header = json::parseRecord(device, headerKeep(keep), static_cast<qint64>(headerBytes));
    // Block offsets count from the end of the header, so the device must stand exactly there,
    // wherever the parser stopped.
    if (device.pos() != headerStart + static_cast<qint64>(headerBytes) && !device.seek(headerStart + static_cast<qint64>(headerBytes)))
        throw FileIOError(QStringLiteral("the file is cut short in its header"));
    const core::Value* arraysValue = header.item(QStringLiteral("arrays"));
    if (!header.item(QStringLiteral("record")) || !arraysValue || !arraysValue->list())
        throw FileIOError(QStringLiteral("the header has no \"record\" and \"arrays\""));

    // Every array's place in the data that follows the header, checked against what the file holds.
    std::vector<ArrayEntry> entries;
    std::vector<std::uint64_t> offsets;
    std::uint64_t dataBytes = 0;
    const std::uint64_t remaining = available >= 0 ? static_cast<std::uint64_t>(available) - headerBytes : UINT64_MAX;
    entries.reserve(arraysValue->list()->size());
    for (const core::Value& entry : *arraysValue->list()) {
        entries.push_back(parseEntry(entry));
        offsets.push_back(dataBytes);
        for (std::uint64_t size : entries.back().blockSizes) {
            dataBytes += size;
            // Against a known file size, a single size and the sum before it are both below 2^63,
            // so the addition cannot wrap round before it is compared.
            if (size > remaining || dataBytes > remaining)
                throw FileIOError(QStringLiteral("the header claims more array data than the file holds"));
        }
    }

    // The arrays the record refers to, each once (more references would be a file made to multiply memory).
    core::Value record = *header.item(QStringLiteral("record"));
    // Frees the rest of the parsed header before array data is read; arraysValue pointed into it
    // and must not be used from here on.
    header = core::Value();
    // SIZE_MAX means not referred to. The scan below sets 0 merely as a mark, and the reading loop
    // replaces it with the array's index in chunked.
    std::vector<std::size_t> slotOf(entries.size(), SIZE_MAX);
    std::vector<std::size_t> wanted;
    // A reader that keeps part of the record reads the arrays of its maps only (not one put in the notes).
    std::vector<core::Value*> arrayPlaces{&record};
    // These pointers lead into record, which must stay where it is until the last loop has
    // resolved the references.
    if (keep) arrayPlaces = json::mapsValuesOf(record);
    for (core::Value* place : arrayPlaces) {
        json::forEachTagged(*place, kArrayTag, [&](const core::Value& index) {
            const auto* i = std::get_if<std::int64_t>(&index.v);
            if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= entries.size())
                throw FileIOError(QStringLiteral("the record refers to an array the header does not describe"));
            const auto k = static_cast<std::size_t>(*i);
            if (slotOf[k] != SIZE_MAX) throw FileIOError(QStringLiteral("the record refers to one array twice"));
            slotOf[k] = 0;
            wanted.push_back(k);
        });
    }
    // References come in record order, but the device is only moved forwards. With arrays of 10,
    // 30 and 20 bytes and references to 2 and then 0, array 0 is read first, 30 bytes are skipped,
    // and array 2 is read from offset 40.
    std::sort(wanted.begin(), wanted.end());

    // Their data in file order (arrays not wanted are skipped), then inflated all together.
    std::vector<QByteArray> data;
    std::vector<deflate::ChunkedArray> chunked;
    data.reserve(wanted.size());
    chunked.reserve(wanted.size());
    std::uint64_t position = 0;
    for (const std::size_t k : wanted) {
        const ArrayEntry& entry = entries[k];
        std::uint64_t bytes = 0;
        for (std::uint64_t size : entry.blockSizes) bytes += size;
        if (offsets[k] > position && device.skip(static_cast<qint64>(offsets[k] - position)) != static_cast<qint64>(offsets[k] - position))
            throw FileIOError(QStringLiteral("the file is cut short in its array data"));
        data.push_back(readExactly(device, static_cast<qint64>(bytes), "array data"));
        position = offsets[k] + bytes;
        deflate::ChunkedArray array{entry.header.dtype, entry.header.shape, entry.header.chunkBytes, {}};
        const auto* begin = reinterpret_cast<const std::uint8_t*>(data.back().constData());
        for (std::uint64_t size : entry.blockSizes) {
            // Given as a place and length within the bytes held by data, which must therefore
            // outlive the inflating.
            array.chunks.emplace_back(begin, static_cast<std::size_t>(size));
            begin += size;
        }
        slotOf[k] = chunked.size();
        chunked.push_back(std::move(array));
    }
    std::vector<core::NdArray> arrays = deflate::decompressArrays(chunked);
    data.clear();

    for (core::Value* place : arrayPlaces) {
        json::resolveTagged(*place, kArrayTag, [&](const core::Value& index) {
            // Moving out is possible because a second reference to the same array was refused
            // above; that scan also checked the index's type and range.
            return core::Value(std::move(arrays[slotOf[static_cast<std::size_t>(std::get<std::int64_t>(index.v))]]));
        });
    }
    return record;
}

}  // namespace host::vrk
