/*
 * Stores a record together with its numeric arrays in one file: a fixed start, a JSON header and
 * then the compressed blocks of all arrays back to back. Writing replaces each array in the record
 * by a tagged index and lists its type, shape and block sizes in the header. Reading checks those
 * sizes, unpacks the blocks and puts the arrays back. No offsets are stored, so both sides must go
 * through arrays and blocks in the same order.
 */
#include "host/VrkFormat.h"

#include "host/AtomicFileWriter.h"
#include "host/FileIODeflate.h"
#include "host/FileIOError.h"
#include "host/JsonArrays.h"

#include <QtEndian>

#include <cstring>

namespace host::vrk {

namespace {

// 8 bytes of signature, 4 of version and 8 of header length.
constexpr qint64 kFixedHeaderBytes = 20;
// 256 MiB. This is the only limit on the header when the device cannot tell its size.
constexpr std::uint64_t kMaxHeaderBytes = 256ull << 20;

// One array as the header describes it, with the compressed size of each block in file order.
struct ArrayEntry {
    json::ArrayHeader header;
    std::vector<std::uint64_t> blockSizes;
};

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
    // Whatever parseArrayHeader finds wrong is reported with the same message as the other faults
    // of an entry.
    try {
        out.header = json::parseArrayHeader(entry);
    } catch (const FileIOError&) {
        throw invalid();
    }
    const core::Value* blocks = entry.item(QStringLiteral("blocks"));
    if (!blocks || !blocks->list()) throw invalid();
    for (const core::Value& s : *blocks->list()) {
        const auto* size = std::get_if<std::int64_t>(&s.v);
        // Negative sizes are refused before the cast, which would turn -1 into an enormous number.
        if (!size || *size < 0) throw invalid();
        out.blockSizes.push_back(static_cast<std::uint64_t>(*size));
    }
    return out;
}

}  // namespace

bool hasMagic(const QByteArray& firstBytes)
{
    return firstBytes.size() >= 8 && std::memcmp(firstBytes.constData(), kMagic, 8) == 0;
}

void write(QIODevice& device, const core::Value& record)
{
    // Filled by the callback while toJson walks the record. The header lists every block size and
    // comes first in the file, so all arrays are compressed in memory before anything is written.
    std::vector<deflate::CompressedArray> arrays;
    json::Json arraysJson = json::Json::array();
    const json::Json recordJson = json::toJson(record, kArrayTag, [&](const core::NdArray& array) {
        arrays.push_back(deflate::compressArray(array));
        // Valid only until the next push_back, so it is not kept beyond this call.
        const deflate::CompressedArray& packed = arrays.back();
        json::Json entry = json::arrayHeaderJson(packed.dtype, packed.shape, packed.chunkBytes);
        json::Json blocks = json::Json::array();
        for (const auto& chunk : packed.chunks) blocks.push_back(chunk.size());
        entry["blocks"] = std::move(blocks);
        arraysJson.push_back(std::move(entry));
        json::Json reference = json::Json::object();
        // The array was just added, so its index is the count less one: 0 for the first.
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
    for (const auto& array : arrays)
        for (const auto& chunk : array.chunks) writeAll(device, chunk.data(), static_cast<qint64>(chunk.size()));
}

core::Value read(QIODevice& device)
{
    // May return fewer bytes. The signature is tested first, so a short file of another kind is
    // called "not a .vrk file" and not a damaged one.
    const QByteArray fixed = device.read(kFixedHeaderBytes);
    if (!hasMagic(fixed)) throw FileIOError(QStringLiteral("not a .vrk file (no .vrk signature)"));
    if (fixed.size() < kFixedHeaderBytes) throw FileIOError(QStringLiteral("the file is cut short in its header"));
    const auto version = qFromLittleEndian<std::uint32_t>(fixed.constData() + 8);
    if (version != kVersion)
        throw FileIOError(QStringLiteral("the .vrk format version %1 is not supported (this program reads version %2)")
                              .arg(version).arg(kVersion));
    const auto headerBytes = qFromLittleEndian<std::uint64_t>(fixed.constData() + 12);
    // -1 stands for unknown, as a sequential device has no usable size. A short file then shows
    // only when readExactly gets too little.
    const qint64 available = device.isSequential() ? -1 : device.size() - device.pos();
    if (headerBytes > kMaxHeaderBytes || (available >= 0 && headerBytes > static_cast<std::uint64_t>(available)))
        throw FileIOError(QStringLiteral("the header claims %1 bytes, more than the file holds").arg(headerBytes));
    const QByteArray headerText = readExactly(device, static_cast<qint64>(headerBytes), "header");
    core::Value header = json::parseRecord(headerText.constData(), headerText.constData() + headerText.size());
    const core::Value* arraysValue = header.item(QStringLiteral("arrays"));
    if (!header.item(QStringLiteral("record")) || !arraysValue || !arraysValue->list())
        throw FileIOError(QStringLiteral("the header has no \"record\" and \"arrays\""));

    std::vector<ArrayEntry> entries;
    std::uint64_t dataBytes = 0;
    // Cannot go below zero, because the header was found to fit just above.
    const std::uint64_t remaining = available >= 0 ? static_cast<std::uint64_t>(available) - headerBytes : UINT64_MAX;
    for (const core::Value& entry : *arraysValue->list()) {
        entries.push_back(parseEntry(entry));
        for (std::uint64_t size : entries.back().blockSizes) {
            // Adds up over all arrays before any block is read: with 100 bytes left, blocks of 60
            // and 50 are refused at the second.
            dataBytes += size;
            if (size > remaining || dataBytes > remaining)
                throw FileIOError(QStringLiteral("the header claims more array data than the file holds"));
        }
    }

    std::vector<core::NdArray> arrays;
    for (const ArrayEntry& entry : entries) {
        std::vector<QByteArray> blocks;
        std::vector<std::span<const std::uint8_t>> spans;
        for (std::uint64_t size : entry.blockSizes) {
            blocks.push_back(readExactly(device, static_cast<qint64>(size), "array data"));
            // The span points at the bytes and not at the QByteArray object, so it stays valid
            // when `blocks` grows and moves its elements.
            spans.emplace_back(reinterpret_cast<const std::uint8_t*>(blocks.back().constData()), static_cast<std::size_t>(size));
        }
        arrays.push_back(deflate::decompressArray(entry.header.dtype, entry.header.shape, entry.header.chunkBytes, spans));
    }

    std::vector<bool> used(arrays.size(), false);
    core::Value record = *header.item(QStringLiteral("record"));
    // Puts each array back where its tagged index stands. The index comes from the file, so its
    // type and range are checked first. An array that nothing refers to is not an error.
    json::resolveTagged(record, kArrayTag, [&](const core::Value& index) {
        const auto* i = std::get_if<std::int64_t>(&index.v);
        if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= arrays.size())
            throw FileIOError(QStringLiteral("the record refers to an array the header does not describe"));
        // The writer refers to each array once; more references would be a file made to multiply memory.
        if (used[static_cast<std::size_t>(*i)]) throw FileIOError(QStringLiteral("the record refers to one array twice"));
        used[static_cast<std::size_t>(*i)] = true;
        return core::Value(arrays[static_cast<std::size_t>(*i)]);
    });
    return record;
}

}  // namespace host::vrk
