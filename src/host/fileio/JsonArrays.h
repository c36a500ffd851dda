#pragma once
// Records (core::Value) as JSON, with arrays kept as arrays and dictionaries in their own order.
//
// none, booleans, numbers, texts, lists and dictionaries map to their JSON forms (integer keys
// become texts; a path becomes its text). An array becomes the object
//   {"$ndarray": {"dtype": "uint8", "shape": [H, W], "chunk_bytes": 1048576,
//                 "zlib_base64": ["<chunk 0>", "<chunk 1>", ...]}}
// holding its little-endian C-order bytes cut into chunks of chunk_bytes, each a zlib stream in
// base64. Reading turns such objects back into arrays. A dictionary of the record whose only key is
// "$ndarray" (or "$" more times, then "ndarray") is written with one "$" more in front of its key,
// and read back without it, so that every dictionary comes back as it was. Label maps are runs of
// few values, so they shrink to a small fraction. Key order is kept both ways (the order of "maps"
// is the order of the map list).

#include "core/Value.h"
#include "host/fileio/JsonRecordParser.h"

#include <QByteArray>
#include <QIODevice>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace host::json {

using Json = nlohmann::ordered_json;

inline const QString kArrayTag = QStringLiteral("$ndarray");

// The generic conversions, with the array form supplied by the caller (our ".vrk" header uses them
// with its own array reference, {"$array": i}). `tag` is the one key of that form: the encoder
// returns {tag: ...}, and a dictionary of the record that looks like one is escaped.
using ArrayEncoder = std::function<Json(const core::NdArray&)>;
Json toJson(const core::Value& value, const QString& tag, const ArrayEncoder& encodeArray);
// After parsing: replaces every dictionary {tag: body} by decode(body) and unescapes the
// dictionaries that toJson escaped. Works in place on a freshly parsed record.
using TaggedDecoder = std::function<core::Value(const core::Value& body)>;
void resolveTagged(core::Value& record, const QString& tag, const TaggedDecoder& decode);

// Compact or indented text; `ascii` writes every other character as a \u escape.
QByteArray dump(const Json& json, bool indented, bool ascii = false);

// "dtype", "shape" and "chunk_bytes" of an array's description, shared by the JSON file form and
// the ".vrk" header (whose shapes may come as arrays, see Keep::Numbers). Throws FileIOError when one
// is missing or of the wrong kind.
struct ArrayHeader {
    core::DType dtype = core::DType::UInt8;
    core::NdArray::Shape shape;
    std::int64_t chunkBytes = 0;
};
ArrayHeader parseArrayHeader(const core::Value& body);
Json arrayHeaderJson(core::DType dtype, const core::NdArray::Shape& shape, std::int64_t chunkBytes);

// Calls visit(body) for every dictionary {tag: body} of a freshly parsed record, the ones that
// resolveTagged replaces, in the order of the record.
void forEachTagged(const core::Value& record, const QString& tag, const std::function<void(const core::Value& body)>& visit);

// The values under "maps" of a record and of the records it holds one level down (where the
// label-map readers look for maps): the only places where a reader that keeps part of a record
// turns array objects into arrays.
std::vector<core::Value*> mapsValuesOf(core::Value& record);

// The JSON file form (UTF-8, indented). decode() throws FileIOError for text that is not JSON or an
// array object that does not add up (NestingError for nesting deeper than kMaxDepth); with `keep`,
// only what it keeps of the record is built (JsonRecordParser.h), and arrays only under "maps".
QByteArray encode(const core::Value& record);
core::Value decode(const QByteArray& text, const KeepRule& keep = {});
core::Value decode(QIODevice& device, const KeepRule& keep = {});  // from its position to its end, read in pieces

// A rectangular nested list of numbers (as other tools write arrays into JSON; its innermost lists
// may already be arrays) as an array: uint8 when every value is an integer from 0 to 255, int64
// for other integers that fit in 64 bits, float64 otherwise. None when the value is not such a list.
std::optional<core::NdArray> arrayFromNestedList(const core::Value& value);

// The whole numbers of a list, or of a one-dimensional integer array; none when it holds anything else.
std::optional<std::vector<std::int64_t>> integersOf(const core::Value& value);

}  // namespace host::json
