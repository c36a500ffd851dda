/*
 * Turns core::Value records into JSON text and back, carrying numeric arrays inside the text as
 * compressed base64 chunks. Writing goes from encode through toJson, which hands arrays to a
 * callback (here inlineArray), to dump. Reading goes from decode through parse and fromJson, which
 * offers an object to a callback (here decodeInlineArray) before treating it as a dictionary. The
 * callbacks keep the tree walk independent of how arrays are stored. arrayFromNestedList stands
 * apart: it packs a plain nested list of numbers into one array and answers with none, not an
 * exception, when the list does not fit.
 */
#include "host/JsonArrays.h"

#include "host/FileIODeflate.h"
#include "host/FileIOError.h"

#include <cmath>

namespace host::json {

namespace {

// Reserved key: an object whose only member has this name is read back as an array, so a record's
// own dictionary must not consist of just this key.
constexpr const char* kArrayTag = "$ndarray";

std::string utf8(const QString& text) { return text.toStdString(); }
QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

std::string keyText(const core::ValueKey& key)
{
    // A key is either text or an integer. JSON has text keys only, so the integer 7 is written as
    // "7" and comes back from decode as text.
    if (const QString* text = std::get_if<QString>(&key)) return utf8(*text);
    return std::to_string(std::get<std::int64_t>(key));
}

Json inlineArray(const core::NdArray& array)
{
    // The result has the form {"$ndarray": {"dtype", "shape", "chunk_bytes", "zlib_base64":
    // [...]}}. The header is taken from the packed result, so it describes the chunks as they were
    // really cut.
    const deflate::CompressedArray packed = deflate::compressArray(array);
    Json chunks = Json::array();
    // fromRawData wraps the chunk's bytes without copying them; `packed` outlives the loop, and
    // toBase64 makes the copy that is kept.
    for (const auto& chunk : packed.chunks)
        chunks.push_back(QByteArray::fromRawData(reinterpret_cast<const char*>(chunk.data()),
                                                 static_cast<qsizetype>(chunk.size())).toBase64().toStdString());
    Json body = arrayHeaderJson(packed.dtype, packed.shape, packed.chunkBytes);
    body["zlib_base64"] = std::move(chunks);
    Json tagged = Json::object();
    tagged[kArrayTag] = std::move(body);
    return tagged;
}

std::optional<core::Value> decodeInlineArray(const Json& object)
{
    // None means "an ordinary object", and fromJsonAt goes on to build a dictionary. Once the tag
    // has matched, every defect found below throws instead, so a damaged array is not passed on as
    // a dictionary.
    if (object.size() != 1 || !object.contains(kArrayTag)) return std::nullopt;
    const Json& body = object.at(kArrayTag);
    if (!body.is_object()) throw FileIOError(QStringLiteral("an array object is not a dictionary"));
    const ArrayHeader header = parseArrayHeader(body);
    if (!body.contains("zlib_base64") || !body["zlib_base64"].is_array())
        throw FileIOError(QStringLiteral("an array has no \"zlib_base64\" data"));
    std::vector<QByteArray> decoded;
    for (const Json& chunk : body["zlib_base64"]) {
        if (!chunk.is_string()) throw FileIOError(QStringLiteral("an array has data that is not base64 text"));
        const std::string& text = chunk.get_ref<const std::string&>();
        // Qt's default is to skip characters outside the base64 alphabet, which would quietly
        // yield shifted bytes; the abort option makes such text an error.
        auto result = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())),
                                                     QByteArray::AbortOnBase64DecodingErrors);
        if (!result) throw FileIOError(QStringLiteral("an array has data that is not base64 text"));
        decoded.push_back(std::move(*result));
    }
    // The spans point into the buffers held by `decoded`, which therefore has to stay alive and
    // unchanged until decompressArray returns.
    std::vector<std::span<const std::uint8_t>> spans;
    for (const QByteArray& bytes : decoded)
        spans.emplace_back(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    return core::Value(deflate::decompressArray(header.dtype, header.shape, header.chunkBytes, spans));
}

// Walks a nested list: fills `shape` from the first elements, then checks every element against it.
bool collectNested(const core::Value& value, std::size_t depth, core::NdArray::Shape& shape,
                   std::vector<double>& values, bool& allInteger)
{
    // Example: [[1,2],[3,4]] sets shape to {2} at depth 0 and {2,2} at depth 1; the second inner
    // list is then only compared with shape[1], which is 2. With [[1,2],[3]] that comparison fails
    // and the whole list is refused.
    if (const core::ValueList* list = value.list()) {
        // Depth equal to the size of `shape` means no list has been met at this level yet, so this
        // one sets the extent.
        if (depth == shape.size()) {
            if (!values.empty()) return false;  // a list where earlier elements had numbers
            shape.push_back(static_cast<std::int64_t>(list->size()));
        } else if (depth > shape.size() || shape[depth] != static_cast<std::int64_t>(list->size())) {
            return false;
        }
        for (const core::Value& item : *list)
            if (!collectNested(item, depth + 1, shape, values, allInteger)) return false;
        return true;
    }
    // A number must sit at the deepest level: in [[1],2] the 2 arrives at depth 1 while the shape
    // already has two extents.
    if (depth != shape.size()) return false;
    double number = 0;
    if (const auto* i = std::get_if<std::int64_t>(&value.v)) {
        number = static_cast<double>(*i);
    } else if (const auto* d = std::get_if<double>(&value.v)) {
        number = *d;
        // 3.0 counts as an integer, 3.5 does not. The isfinite test is needed because infinity
        // equals its own floor.
        allInteger = allInteger && std::isfinite(*d) && *d == std::floor(*d);
    } else if (const auto* b = std::get_if<bool>(&value.v)) {
        number = *b ? 1 : 0;
    } else {
        // Text, null, dictionaries and ready-made arrays make the whole list unsuitable.
        return false;
    }
    values.push_back(number);
    return true;
}

}  // namespace

ArrayHeader parseArrayHeader(const Json& body)
{
    ArrayHeader header;
    // A missing key, a value that is not text and an unknown name all end as none, so one error
    // covers them. The contains test has to come first, since operator[] on a const Json must not
    // be used with a missing key.
    const auto dtype = body.contains("dtype") && body["dtype"].is_string()
                           ? core::dtypeFromName(fromUtf8(body["dtype"].get<std::string>()))
                           : std::nullopt;
    if (!dtype) throw FileIOError(QStringLiteral("an array has an unknown \"dtype\""));
    header.dtype = *dtype;
    if (!body.contains("shape") || !body["shape"].is_array())
        throw FileIOError(QStringLiteral("an array has no valid \"shape\""));
    for (const Json& d : body["shape"]) {
        // Accepts signed and unsigned integers but refuses 2.0, which the parser stores as a
        // float.
        if (!d.is_number_integer()) throw FileIOError(QStringLiteral("an array has no valid \"shape\""));
        header.shape.push_back(d.get<std::int64_t>());
    }
    if (!body.contains("chunk_bytes") || !body["chunk_bytes"].is_number_integer())
        throw FileIOError(QStringLiteral("an array has no valid \"chunk_bytes\""));
    header.chunkBytes = body["chunk_bytes"].get<std::int64_t>();
    return header;
}

Json arrayHeaderJson(core::DType dtype, const core::NdArray::Shape& shape, std::int64_t chunkBytes)
{
    // The counterpart of parseArrayHeader: key names and value kinds must be changed in both
    // together.
    Json body = Json::object();
    body["dtype"] = utf8(core::dtypeName(dtype));
    body["shape"] = shape;
    body["chunk_bytes"] = chunkBytes;
    return body;
}

Json toJson(const core::Value& value, const ArrayEncoder& encodeArray)
{
    // The branch is picked at compile time for the type held, and the last else takes the
    // dictionary. A FilePath is written as plain text, so it is read back as a QString, no longer
    // as a path.
    return std::visit(
        [&](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<T, bool>) return v;
            else if constexpr (std::is_same_v<T, std::int64_t>) return v;
            else if constexpr (std::is_same_v<T, double>) return v;
            else if constexpr (std::is_same_v<T, QString>) return utf8(v);
            else if constexpr (std::is_same_v<T, core::FilePath>) return utf8(v.path);
            else if constexpr (std::is_same_v<T, core::NdArray>) return encodeArray(v);
            else if constexpr (std::is_same_v<T, std::shared_ptr<core::ValueList>>) {
                Json array = Json::array();
                for (const core::Value& item : *v) array.push_back(toJson(item, encodeArray));
                return array;
            } else {
                Json object = Json::object();
                for (const auto& [key, item] : *v) object[keyText(key)] = toJson(item, encodeArray);
                return object;
            }
        },
        value.v);
}

namespace {
// Deeper nesting than any record of ours has is refused rather than recursed into.
constexpr int kMaxDepth = 256;

core::Value fromJsonAt(const Json& json, const TaggedDecoder& decodeTagged, int depth)
{
    // The top value has depth 0, so values down to depth 256 are accepted. The check bounds the
    // recursion of this function.
    if (depth > kMaxDepth) throw FileIOError(QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxDepth));
    switch (json.type()) {
    case Json::value_t::boolean: return core::Value(json.get<bool>());
    case Json::value_t::number_integer: return core::Value(json.get<std::int64_t>());
    // The parser stores non-negative integers as unsigned, so a plain 5 arrives here and becomes
    // an int64. From 9223372036854775808 (2^63) on, the value no longer fits and becomes a double,
    // which may round it.
    case Json::value_t::number_unsigned: {
        const auto u = json.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return core::Value(static_cast<std::int64_t>(u));
        return core::Value(static_cast<double>(u));
    }
    case Json::value_t::number_float: return core::Value(json.get<double>());
    case Json::value_t::string: return core::Value(fromUtf8(json.get_ref<const std::string&>()));
    case Json::value_t::array: {
        core::ValueList list;
        list.reserve(json.size());
        for (const Json& item : json) list.push_back(fromJsonAt(item, decodeTagged, depth + 1));
        return core::Value(std::move(list));
    }
    case Json::value_t::object: {
        // Must precede the dictionary code, which would otherwise turn a stored array into a
        // dictionary of its header and text chunks.
        if (auto tagged = decodeTagged(json)) return *tagged;
        core::ValueDict dict;
        for (const auto& [key, item] : json.items()) dict.emplace_back(fromUtf8(key), fromJsonAt(item, decodeTagged, depth + 1));
        return core::Value(std::move(dict));
    }
    // JSON null ends up here and gives an empty Value, the counterpart of the monostate branch in
    // toJson.
    default: return core::Value();
    }
}
}  // namespace

core::Value fromJson(const Json& json, const TaggedDecoder& decodeTagged)
{
    return fromJsonAt(json, decodeTagged, 0);
}

Json parse(const char* begin, const char* end)
{
    // Library exceptions are translated here, so callers need to handle FileIOError only for
    // malformed text.
    try {
        return Json::parse(begin, end);
    } catch (const Json::exception& e) {
        throw FileIOError(QStringLiteral("not valid JSON (%1)").arg(QString::fromUtf8(e.what())));
    }
}

QByteArray dump(const Json& json, bool indented)
{
    return QByteArray::fromStdString(json.dump(indented ? 2 : -1, ' ', false, Json::error_handler_t::replace));
}

QByteArray encode(const core::Value& record)
{
    QByteArray text = dump(toJson(record, inlineArray), true);
    text.append('\n');
    return text;
}

core::Value decode(const QByteArray& text)
{
    return fromJson(parse(text.constData(), text.constData() + text.size()), decodeInlineArray);
}

// All numbers are gathered as doubles first, since the element type is known only after the last
// one has been seen.
std::optional<core::NdArray> arrayFromNestedList(const core::Value& value)
{
    if (!value.list()) return std::nullopt;
    core::NdArray::Shape shape;
    std::vector<double> values;
    bool allInteger = true;
    if (!collectNested(value, 0, shape, values, allInteger)) return std::nullopt;
    // An empty list passes: [] has shape {0}, product 0 and no values, and gives an empty UInt8
    // array.
    std::int64_t count = 1;
    for (std::int64_t d : shape) count *= d;
    if (count != static_cast<std::int64_t>(values.size())) return std::nullopt;
    // The narrowest of three types is chosen: [0,255] gives UInt8, [0,256] and [-1,3] give Int64,
    // and [0.5,1] gives Float64 because a single fraction clears allInteger.
    bool fitsByte = allInteger;
    for (double v : values) fitsByte = fitsByte && v >= 0 && v <= 255;
    if (fitsByte) {
        core::NdArray out(core::DType::UInt8, shape);
        auto* p = out.ptr<std::uint8_t>();
        for (std::size_t i = 0; i < values.size(); ++i) p[i] = static_cast<std::uint8_t>(values[i]);
        return out;
    }
    if (allInteger) {
        core::NdArray out(core::DType::Int64, shape);
        auto* p = out.ptr<std::int64_t>();
        for (std::size_t i = 0; i < values.size(); ++i) p[i] = static_cast<std::int64_t>(values[i]);
        return out;
    }
    core::NdArray out(core::DType::Float64, shape);
    std::copy(values.begin(), values.end(), out.ptr<double>());
    return out;
}

}  // namespace host::json
