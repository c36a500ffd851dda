#include "host/VrkFormat.h"

#include "host/AtomicFileWriter.h"
#include "host/FileIODeflate.h"
#include "host/FileIOError.h"
#include "host/JsonArrays.h"

#include <QtEndian>

#include <cstring>

namespace host::vrk {

namespace {

constexpr qint64 kFixedHeaderBytes = 20;
constexpr std::uint64_t kMaxHeaderBytes = 256ull << 20;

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

ArrayEntry parseEntry(const json::Json& entry)
{
    auto invalid = [] { return FileIOError(QStringLiteral("the header describes an array wrongly")); };
    if (!entry.is_object()) throw invalid();
    ArrayEntry out;
    try {
        out.header = json::parseArrayHeader(entry);
    } catch (const FileIOError&) {
        throw invalid();
    }
    if (!entry.contains("blocks") || !entry["blocks"].is_array()) throw invalid();
    for (const json::Json& s : entry["blocks"]) {
        if (!s.is_number_unsigned() && !(s.is_number_integer() && s.get<std::int64_t>() >= 0)) throw invalid();
        out.blockSizes.push_back(s.get<std::uint64_t>());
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
    std::vector<deflate::CompressedArray> arrays;
    json::Json arraysJson = json::Json::array();
    const json::Json recordJson = json::toJson(record, [&](const core::NdArray& array) {
        arrays.push_back(deflate::compressArray(array));
        const deflate::CompressedArray& packed = arrays.back();
        json::Json entry = json::arrayHeaderJson(packed.dtype, packed.shape, packed.chunkBytes);
        json::Json blocks = json::Json::array();
        for (const auto& chunk : packed.chunks) blocks.push_back(chunk.size());
        entry["blocks"] = std::move(blocks);
        arraysJson.push_back(std::move(entry));
        json::Json reference = json::Json::object();
        reference["$array"] = arrays.size() - 1;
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
    const QByteArray fixed = device.read(kFixedHeaderBytes);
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
    const QByteArray headerText = readExactly(device, static_cast<qint64>(headerBytes), "header");
    const json::Json header = json::parse(headerText.constData(), headerText.constData() + headerText.size());
    if (!header.is_object() || !header.contains("record") || !header.contains("arrays") || !header["arrays"].is_array())
        throw FileIOError(QStringLiteral("the header has no \"record\" and \"arrays\""));

    std::vector<ArrayEntry> entries;
    std::uint64_t dataBytes = 0;
    const std::uint64_t remaining = available >= 0 ? static_cast<std::uint64_t>(available) - headerBytes : UINT64_MAX;
    for (const json::Json& entry : header["arrays"]) {
        entries.push_back(parseEntry(entry));
        for (std::uint64_t size : entries.back().blockSizes) {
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
            spans.emplace_back(reinterpret_cast<const std::uint8_t*>(blocks.back().constData()), static_cast<std::size_t>(size));
        }
        arrays.push_back(deflate::decompressArray(entry.header.dtype, entry.header.shape, entry.header.chunkBytes, spans));
    }

    std::vector<bool> used(arrays.size(), false);
    return json::fromJson(header["record"], [&](const json::Json& object) -> std::optional<core::Value> {
        if (object.size() != 1 || !object.contains("$array")) return std::nullopt;
        const json::Json& index = object["$array"];
        if (!index.is_number_integer() || index.get<std::int64_t>() < 0 || index.get<std::uint64_t>() >= arrays.size())
            throw FileIOError(QStringLiteral("the record refers to an array the header does not describe"));
        const auto i = index.get<std::size_t>();
        // The writer refers to each array once; more references would be a file made to multiply memory.
        if (used[i]) throw FileIOError(QStringLiteral("the record refers to one array twice"));
        used[i] = true;
        return core::Value(arrays[i]);
    });
}

}  // namespace host::vrk
