/*
 * Turns records into JSON text and back, with arrays packed as compressed base64 objects or
 * gathered from nested lists of numbers. Writing is one walk: encode() runs toJson(), which hands
 * arrays to an encoder callback and escapes dictionaries that could be taken for an array object,
 * and dump() then makes the text. Reading takes two steps: parseRecord() builds plain values, then
 * resolveTagged() swaps array objects for arrays and removes the escapes, over the whole record
 * or, with a keep rule, only under "maps". toJson() and resolveTagged() share one escape rule, so
 * a change to it must be made on both sides. No state is kept between calls.
 */
#include "host/fileio/JsonArrays.h"

#include "host/fileio/FileIODeflate.h"
#include "host/fileio/FileIOError.h"
#include "host/fileio/FileIONumberBlock.h"

#include <unordered_set>

namespace host::json {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// An integer key and a text key can give the same name here (7 and "7"), which toJson() has to
// catch.
std::string keyText(const core::ValueKey& key)
{
    if (const QString* text = std::get_if<QString>(&key)) return utf8(*text);
    return std::to_string(std::get<std::int64_t>(key));
}

// The tag itself, or the tag with more "$" in front: the keys that a one-key dictionary is escaped for.
bool isTagOrEscaped(const QString& key, const QString& tag)
{
    // With the tag "$ndarray", the key "$$ndarray" passes because the one character before the tag
    // is "$", while "x$ndarray" fails. The tag itself has nothing in front and passes.
    if (!key.endsWith(tag)) return false;
    for (qsizetype i = 0; i < key.size() - tag.size(); ++i)
        if (key[i] != u'$') return false;
    return true;
}

// Each compressed chunk becomes its own base64 text, in order. fromRawData() only borrows the
// chunk's bytes, which is enough because toBase64() builds a new array while `packed` is still
// alive.
Json inlineArray(const core::NdArray& array)
{
    const deflate::CompressedArray packed = deflate::compressArray(array);
    Json chunks = Json::array();
    for (const auto& chunk : packed.chunks)
        chunks.push_back(QByteArray::fromRawData(reinterpret_cast<const char*>(chunk.data()),
                                                 static_cast<qsizetype>(chunk.size())).toBase64().toStdString());
    Json body = arrayHeaderJson(packed.dtype, packed.shape, packed.chunkBytes);
    body["zlib_base64"] = std::move(chunks);
    Json tagged = Json::object();
    tagged[utf8(kArrayTag)] = std::move(body);
    return tagged;
}

// Reverses inlineArray() on a parsed body: header first, then each base64 text back to bytes, then
// all chunks together through decompressArray().
core::Value decodeInlineArray(const core::Value& body)
{
    if (!body.dict()) throw FileIOError(QStringLiteral("an array object is not a dictionary"));
    const ArrayHeader header = parseArrayHeader(body);
    const core::Value* data = body.item(QStringLiteral("zlib_base64"));
    if (!data || !data->list()) throw FileIOError(QStringLiteral("an array has no \"zlib_base64\" data"));
    std::vector<QByteArray> decoded;
    for (const core::Value& chunk : *data->list()) {
        const QString* text = chunk.text();
        if (!text) throw FileIOError(QStringLiteral("an array has data that is not base64 text"));
        // Without the abort option Qt skips characters that are not base64 and returns the rest,
        // so a damaged text would pass as different bytes instead of being refused here.
        auto result = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!result) throw FileIOError(QStringLiteral("an array has data that is not base64 text"));
        decoded.push_back(std::move(*result));
    }
    // The spans point into `decoded`, which must stay alive and unchanged until decompressArray()
    // has returned.
    std::vector<std::span<const std::uint8_t>> spans;
    for (const QByteArray& bytes : decoded)
        spans.emplace_back(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    return core::Value(deflate::decompressArray(header.dtype, header.shape, header.chunkBytes, spans));
}

// Strict about the kind: a boolean or a float such as 3.0 gives none and is not converted.
std::optional<std::int64_t> integerOf(const core::Value& value)
{
    if (const auto* i = std::get_if<std::int64_t>(&value.v)) return *i;
    return std::nullopt;
}

// Appends the numbers of a rectangular nested list to `numbers` and gives its shape; none when the
// value is not one. Arrays of whole numbers or floats count as their nested lists.
std::optional<core::NdArray::Shape> gatherNested(const core::Value& value, NumberBlock& numbers)
{
    // A list's shape is its length followed by the shape its items share: in [[1, 2], [3, 4]] both
    // items give {2}, so the whole gives {2, 2}. [[1, 2], [3]] fails because {1} differs from {2}.
    // An empty list gives {0}. Numbers gathered before a failure stay in `numbers`, so a caller
    // that gets none must discard the block.
    if (const core::ValueList* list = value.list()) {
        core::NdArray::Shape shape{static_cast<std::int64_t>(list->size())};
        std::optional<core::NdArray::Shape> itemShape;
        for (const core::Value& item : *list) {
            auto s = gatherNested(item, numbers);
            if (!s || (itemShape && *s != *itemShape)) return std::nullopt;
            itemShape = std::move(s);
        }
        if (itemShape) shape.insert(shape.end(), itemShape->begin(), itemShape->end());
        return shape;
    }
    if (const core::NdArray* array = value.array()) {
        // The loops below index the elements as one flat run, which needs contiguous memory.
        // Element types other than the three handled make the whole value count as no list of
        // numbers.
        const core::NdArray data = array->contiguous();
        const std::int64_t n = data.size();
        switch (data.dtype()) {
        case core::DType::UInt8: for (std::int64_t i = 0; i < n; ++i) numbers.add(std::int64_t{data.ptr<std::uint8_t>()[i]}); break;
        case core::DType::Int64: for (std::int64_t i = 0; i < n; ++i) numbers.add(data.ptr<std::int64_t>()[i]); break;
        case core::DType::Float64: for (std::int64_t i = 0; i < n; ++i) numbers.add(data.ptr<double>()[i]); break;
        default: return std::nullopt;
        }
        return data.shape();
    }
    if (const auto* i = std::get_if<std::int64_t>(&value.v)) numbers.add(*i);
    else if (const auto* d = std::get_if<double>(&value.v)) numbers.add(*d);
    else if (const auto* b = std::get_if<bool>(&value.v)) numbers.add(*b);
    else return std::nullopt;
    // A single number has an empty shape, so a list of n numbers comes out as {n}, and a list that
    // mixes numbers with lists fails the comparison of item shapes.
    return core::NdArray::Shape{};
}

}  // namespace

// Checks that each entry is present and of the right kind; the range of the lengths and of the
// chunk size is not judged here. An empty shape list is accepted as a shape without dimensions.
ArrayHeader parseArrayHeader(const core::Value& body)
{
    ArrayHeader header;
    const core::Value* dtypeName = body.item(QStringLiteral("dtype"));
    // A missing entry, one that is not text and an unknown name all end up as none, so one error
    // covers the three cases.
    const auto dtype = dtypeName && dtypeName->text() ? core::dtypeFromName(*dtypeName->text()) : std::nullopt;
    if (!dtype) throw FileIOError(QStringLiteral("an array has an unknown \"dtype\""));
    header.dtype = *dtype;
    const core::Value* shape = body.item(QStringLiteral("shape"));
    auto lengths = shape ? integersOf(*shape) : std::nullopt;
    if (!lengths) throw FileIOError(QStringLiteral("an array has no valid \"shape\""));
    header.shape.assign(lengths->begin(), lengths->end());
    const core::Value* chunkBytes = body.item(QStringLiteral("chunk_bytes"));
    const auto chunk = chunkBytes ? integerOf(*chunkBytes) : std::nullopt;
    if (!chunk) throw FileIOError(QStringLiteral("an array has no valid \"chunk_bytes\""));
    header.chunkBytes = *chunk;
    return header;
}

// The counterpart of parseArrayHeader(): the key names and the dtype spelling must stay the same
// in both.
Json arrayHeaderJson(core::DType dtype, const core::NdArray::Shape& shape, std::int64_t chunkBytes)
{
    Json body = Json::object();
    body["dtype"] = utf8(core::dtypeName(dtype));
    body["shape"] = shape;
    body["chunk_bytes"] = chunkBytes;
    return body;
}

// Walks the value recursively and picks the JSON form by the type held. The result of
// `encodeArray` goes in as it is, without escaping, which is how a real array object stays
// distinct from a dictionary that merely looks like one.
Json toJson(const core::Value& value, const QString& tag, const ArrayEncoder& encodeArray)
{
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
                for (const core::Value& item : *v) array.push_back(toJson(item, tag, encodeArray));
                return array;
            } else {
                Json object = Json::object();
                // Only a dictionary with a single text key can be mistaken for an array object,
                // since the reading side tests for exactly one entry. {"$ndarray": x} is written
                // as {"$$ndarray": x}, and "$$ndarray" gets a third "$"; with a second key beside
                // it, nothing is escaped.
                const QString* onlyKey = v->size() == 1 ? std::get_if<QString>(&v->front().first) : nullptr;
                const bool escape = onlyKey && isTagOrEscaped(*onlyKey, tag);
                // Appended without the ordered map's search for the key (which would make a dictionary
                // of n keys cost n^2); a key written twice would make a file that no reader takes.
                auto& entries = object.get_ref<Json::object_t&>();
                entries.reserve(v->size());
                std::unordered_set<std::string> names;
                for (const auto& [key, item] : *v) {
                    std::string name = keyText(key);
                    if (escape) name.insert(name.begin(), '$');
                    // The set keeps its own copy of the name, because the original is moved into
                    // `entries` just below. The names are compared as written, so the integer key
                    // 1 and the text key "1" clash and the record is refused.
                    if (!names.insert(name).second)
                        throw FileIOError(QStringLiteral("the record holds the key \"%1\" twice").arg(QString::fromStdString(name)));
                    entries.emplace_back(std::move(name), toJson(item, tag, encodeArray));
                }
                return object;
            }
        },
        value.v);
}

// Lists are checked item by item, arrays by their element type. An empty list gives an empty
// vector, which is a valid result and not the same as none.
std::optional<std::vector<std::int64_t>> integersOf(const core::Value& value)
{
    std::vector<std::int64_t> out;
    if (const core::ValueList* list = value.list()) {
        out.reserve(list->size());
        for (const core::Value& item : *list) {
            const auto number = integerOf(item);
            if (!number) return std::nullopt;
            out.push_back(*number);
        }
        return out;
    }
    const core::NdArray* array = value.array();
    if (!array || array->ndim() != 1) return std::nullopt;
    const core::NdArray data = array->contiguous();
    const std::int64_t n = data.size();
    out.reserve(static_cast<std::size_t>(n));
    if (data.dtype() == core::DType::UInt8) out.assign(data.ptr<std::uint8_t>(), data.ptr<std::uint8_t>() + n);
    else if (data.dtype() == core::DType::Int64) out.assign(data.ptr<std::int64_t>(), data.ptr<std::int64_t>() + n);
    else return std::nullopt;
    return out;
}

namespace {

// The body of a dictionary {tag: body}, or none.
const core::Value* taggedBody(const core::ValueDict& entries, const QString& tag)
{
    // This test also guards front(), which must not be called on an empty dictionary.
    if (entries.size() != 1) return nullptr;
    const QString* key = std::get_if<QString>(&entries.front().first);
    return key && *key == tag ? &entries.front().second : nullptr;
}

}  // namespace

// A body handed to `visit` is not searched for further tagged dictionaries. Escaped keys such as
// "$$ndarray" do not equal the tag, so those dictionaries are walked like ordinary ones. Call it
// before resolveTagged(), which replaces the dictionaries it looks for.
void forEachTagged(const core::Value& value, const QString& tag, const std::function<void(const core::Value& body)>& visit)
{
    if (const core::ValueList* list = value.list()) {
        for (const core::Value& item : *list) forEachTagged(item, tag, visit);
        return;
    }
    const core::ValueDict* dict = value.dict();
    if (!dict) return;
    if (const core::Value* body = taggedBody(*dict, tag)) {
        visit(*body);
        return;
    }
    for (const auto& entry : *dict) forEachTagged(entry.second, tag, visit);
}

// Run it only once over a value: each pass takes one "$" off an escaped key, so a second pass
// would turn a dictionary that came back as {"$ndarray": x} into a call of `decode`.
void resolveTagged(core::Value& value, const QString& tag, const TaggedDecoder& decode)
{
    if (auto* list = std::get_if<std::shared_ptr<core::ValueList>>(&value.v)) {
        for (core::Value& item : **list) resolveTagged(item, tag, decode);
        return;
    }
    auto* dict = std::get_if<std::shared_ptr<core::ValueDict>>(&value.v);
    if (!dict) return;
    core::ValueDict& entries = **dict;
    if (entries.size() == 1) {
        if (const QString* key = std::get_if<QString>(&entries.front().first); key && isTagOrEscaped(*key, tag)) {
            if (*key == tag) {
                // The assignment may free the dictionary that `entries` and `key` refer to, so
                // neither may be used afterwards. The decoded value is not searched again.
                value = decode(entries.front().second);
                return;
            }
            // Takes off the one "$" that toJson() added: "$$ndarray" becomes "$ndarray". The loop
            // below still resolves what lies under the key.
            entries.front().first = key->mid(1);
        }
    }
    for (auto& entry : entries) resolveTagged(entry.second, tag, decode);
}

QByteArray dump(const Json& json, bool indented, bool ascii)
{
    // An indent of -1 gives compact text on one line. The `replace` handler writes the replacement
    // character for invalid UTF-8, where the library's default would throw.
    return QByteArray::fromStdString(json.dump(indented ? 2 : -1, ' ', ascii, Json::error_handler_t::replace));
}

QByteArray encode(const core::Value& record)
{
    QByteArray text = dump(toJson(record, kArrayTag, inlineArray), true);
    text.append('\n');
    return text;
}

// The pointers lead into `record` itself and hold only as long as its dictionaries are not resized
// or replaced. For {"maps": A, "tessary": {"maps": B, "x": {"maps": C}}} the result is A and B; C
// lies too deep.
std::vector<core::Value*> mapsValuesOf(core::Value& record)
{
    std::vector<core::Value*> found;
    auto* top = std::get_if<std::shared_ptr<core::ValueDict>>(&record.v);
    if (!top || !*top) return found;
    for (auto& [key, value] : **top) {
        // A top-level "maps" is taken whole and not searched for an inner "maps". Otherwise
        // resolveArrays() would resolve the inner value twice and strip one "$" too many from its
        // escaped keys.
        if (const QString* name = std::get_if<QString>(&key); name && *name == QLatin1String("maps")) found.push_back(&value);
        else if (auto* inner = std::get_if<std::shared_ptr<core::ValueDict>>(&value.v); inner && *inner)
            for (auto& [innerKey, innerValue] : **inner)
                if (const QString* name = std::get_if<QString>(&innerKey); name && *name == QLatin1String("maps"))
                    found.push_back(&innerValue);
    }
    return found;
}

namespace {
// A reader that keeps only part of the record reads arrays only where maps are: one in the notes,
// the image record or anything else kept beside the maps stays undecoded (it would cost memory for
// nothing).
void resolveArrays(core::Value& record, const KeepRule& keep)
{
    if (!keep) {
        resolveTagged(record, kArrayTag, decodeInlineArray);
        return;
    }
    // Dictionaries outside the maps also keep their escaped keys here, with the additional "$"
    // still in front.
    for (core::Value* maps : mapsValuesOf(record)) resolveTagged(*maps, kArrayTag, decodeInlineArray);
}
}  // namespace

core::Value decode(const QByteArray& text, const KeepRule& keep)
{
    core::Value record = parseRecord(text.constData(), text.constData() + text.size(), keep);
    resolveArrays(record, keep);
    return record;
}

core::Value decode(QIODevice& device, const KeepRule& keep)
{
    core::Value record = parseRecord(device, keep);
    resolveArrays(record, keep);
    return record;
}

std::optional<core::NdArray> arrayFromNestedList(const core::Value& value)
{
    // gatherNested() would also accept a bare number or a bare array; only a value that is itself
    // a list counts here.
    if (!value.list()) return std::nullopt;
    NumberBlock numbers;
    auto shape = gatherNested(value, numbers);
    if (!shape) return std::nullopt;
    // The block picks the element type from all the numbers it was given: [[0, 255], [1, 2]]
    // becomes a 2 x 2 uint8 array, [0, 256] becomes int64 and [0, 1.5] float64.
    return numbers.take(std::move(*shape));
}

}  // namespace host::json
