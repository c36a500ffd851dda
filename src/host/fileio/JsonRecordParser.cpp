#include "host/fileio/JsonRecordParser.h"

#include "host/fileio/FileIOLimits.h"
#include "host/fileio/FileIONumberBlock.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <istream>
#include <optional>
#include <streambuf>

namespace host::json {

namespace {

using Json = nlohmann::ordered_json;

class RecordBuilder {
public:
    RecordBuilder(std::uint64_t maxMapValues, KeepRule rule) : maxMapValues_(maxMapValues), rule_(std::move(rule)) {}

    core::Value result;

    bool null() { return skipDepth_ > 0 || (refuseInMaps(), value(core::Value{})); }
    bool boolean(bool b) { return number(b); }
    bool number_integer(std::int64_t v) { return number(v); }
    bool number_unsigned(std::uint64_t v) { return number(v); }
    bool number_float(double v, const std::string&) { return number(v); }
    bool string(std::string& text) { return skipDepth_ > 0 || (refuseInMaps(), value(core::Value(QString::fromStdString(text)))); }
    bool binary(Json::binary_t&) { return skipDepth_ > 0 || (refuseInMaps(), value(core::Value{})); }
    bool key(std::string& text)
    {
        if (skipDepth_ > 0) return true;
        Frame& frame = frames_.back();
        frame.key = QString::fromStdString(text);
        // A map's place holds an array reference ({"$ndarray": ...}, {"$array": i}) and nothing else.
        if (frame.isReference && (++frame.keys > 1 || !frame.key.startsWith(QLatin1Char('$')))) throw notAnArray();
        if (holdsKey(frame, frame.key))
            throw FileIOError(QStringLiteral("the key \"%1\" appears twice in one dictionary").arg(frame.key));
        frame.childKeep = frame.keep == Keep::Chosen ? rule_(keyPath()) : frame.keep;
        if (frame.childKeep == Keep::Nothing) frame.droppedKeys.push_back(frame.key);
        if (!frame.manyKeys.isEmpty()) frame.manyKeys.insert(frame.key);
        return true;
    }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        throw FileIOError(QStringLiteral("not valid JSON (%1)").arg(QString::fromUtf8(e.what())));
    }

private:
    // A list that gathers numbers (below "maps", or anywhere in a Keep::Numbers value) holds
    // numbers, or equally shaped blocks of numbers, until something else arrives; then it becomes
    // an ordinary list.
    enum class Mode { Empty, Numbers, Blocks, Values };
    struct Frame {
        bool isDict = false;
        Keep keep = Keep::All;       // how this container is kept
        Keep childKeep = Keep::All;  // how the value that comes next in it is kept
        bool isMaps = false;         // the dictionary under a key "maps"
        bool mapData = false;        // a list that is a map of it, or inside one
        // Below the "maps" that a rule keeps: numbers only in a map's place, refused elsewhere.
        bool strict = false;
        bool isReference = false;    // a dictionary in a map's place (an array reference)
        int keys = 0;
        bool gathers = false;        // a list that gathers numbers into blocks
        core::ValueDict dict;
        QString key;
        std::vector<QString> droppedKeys;  // the keys of a Chosen dictionary whose values are not kept
        QSet<QString> manyKeys;            // every key, once there are more than a few
        core::ValueList list;
        Mode mode = Mode::Empty;
        NumberBlock numbers;
        core::NdArray::Shape childShape;
        std::size_t children = 0;
    };

    // Whether the dictionary has the key already: its few keys are looked through, a larger
    // dictionary's are held in a hash set, so that checking n keys costs O(n).
    static bool holdsKey(Frame& frame, const QString& key)
    {
        constexpr std::size_t kFew = 16;
        if (frame.manyKeys.isEmpty() && frame.dict.size() + frame.droppedKeys.size() > kFew) {
            for (const auto& entry : frame.dict) frame.manyKeys.insert(std::get<QString>(entry.first));
            for (const QString& dropped : frame.droppedKeys) frame.manyKeys.insert(dropped);
        }
        if (!frame.manyKeys.isEmpty()) return frame.manyKeys.contains(key);
        const auto same = [&](const auto& entry) { return std::get<QString>(entry.first) == key; };
        return std::any_of(frame.dict.begin(), frame.dict.end(), same) ||
               std::find(frame.droppedKeys.begin(), frame.droppedKeys.end(), key) != frame.droppedKeys.end();
    }

    // The name of the map being read, for messages.
    QString mapName() const
    {
        for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
            if (it->isMaps) return it->key;
        return {};
    }
    FileIOError notAnArray() const { return FileIOError(QStringLiteral("the label map \"%1\" is not an array").arg(mapName())); }

    // What the strict "maps" of a label-map reader hold: arrays (nested lists of numbers of one
    // shape, or references) under names. Anything else is refused where it is met, before a tree of
    // values is built for it: a file that puts millions of values there is no label-map file.
    void refuseInMaps() const
    {
        if (!frames_.empty() && frames_.back().strict && (frames_.back().isMaps || frames_.back().mapData)) throw notAnArray();
    }

    QStringList keyPath() const
    {
        QStringList path;
        for (const Frame& frame : frames_)
            if (frame.isDict) path << frame.key;
        return path;
    }

    bool open(bool isDict)
    {
        if (frames_.size() + static_cast<std::size_t>(skipDepth_) >= static_cast<std::size_t>(kMaxDepth))
            throw NestingError(QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxDepth));
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return true;
        }
        const Keep keep = frames_.empty() ? (rule_ ? Keep::Chosen : Keep::All) : frames_.back().childKeep;
        if (keep == Keep::Nothing) {
            skipDepth_ = 1;
            return true;
        }
        if (keep == Keep::Small && !smallRoot_) {
            smallRoot_ = frames_.size();
            smallValues_ = 0;
        }
        Frame frame;
        frame.isDict = isDict;
        frame.keep = keep;
        frame.childKeep = keep == Keep::Chosen ? Keep::Nothing : keep;
        if (!frames_.empty() && keep == Keep::All) {
            const Frame& parent = frames_.back();
            if (parent.isDict && parent.keep == Keep::Chosen && parent.key == QLatin1String("maps")) {
                if (!isDict) throw FileIOError(QStringLiteral("\"maps\" is not a dictionary of label maps"));
                frame.strict = true;
            } else if (parent.strict && isDict) {
                if (!parent.isMaps) throw notAnArray();
                // The reference's own few values are kept, its lists of numbers as arrays.
                frame.isReference = true;
                frame.keep = frame.childKeep = Keep::Numbers;
            } else {
                frame.strict = parent.strict;
            }
            if (isDict) frame.isMaps = parent.isDict && parent.key == QLatin1String("maps") && !frame.isReference;
            else frame.mapData = parent.isDict ? parent.isMaps : parent.mapData;
        }
        frame.gathers = !isDict && (frame.mapData || keep == Keep::Numbers);
        frames_.push_back(std::move(frame));
        return true;
    }

    bool close()
    {
        if (skipDepth_ > 0) {
            if (--skipDepth_ == 0 && noneAfterSkip_) {
                noneAfterSkip_ = false;
                return value(core::Value{});
            }
            return true;
        }
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (smallRoot_ && frames_.size() == *smallRoot_) smallRoot_.reset();
        if (frame.isDict) return value(core::Value(std::move(frame.dict)));
        // An empty list is a list, except as a map (an array of no values).
        const bool emptyList = frame.mode == Mode::Empty && !frame.mapData;
        if (!frame.gathers || frame.mode == Mode::Values || emptyList) return value(core::Value(std::move(frame.list)));
        core::NdArray::Shape shape{static_cast<std::int64_t>(frame.children)};
        if (frame.mode == Mode::Blocks) shape.insert(shape.end(), frame.childShape.begin(), frame.childShape.end());
        return block(std::move(frame.numbers), std::move(shape));
    }

    // The numbers gathered so far become ordinary list items.
    static void toValues(Frame& frame)
    {
        if (frame.mode == Mode::Numbers) {
            for (std::size_t i = 0; i < frame.children; ++i) {
                if (frame.numbers.isFloat()) frame.list.emplace_back(frame.numbers.floatAt(i));
                else frame.list.emplace_back(frame.numbers.integerAt(i));
            }
        } else if (frame.mode == Mode::Blocks) {
            std::size_t each = 1;
            for (std::int64_t d : frame.childShape) each *= static_cast<std::size_t>(d);
            for (std::size_t k = 0; k < frame.children; ++k) frame.list.emplace_back(frame.numbers.slice(k * each, frame.childShape));
        }
        frame.numbers = NumberBlock();
        frame.mode = Mode::Values;
    }

    // A Keep::Small value that grew too large: what was built of it goes, the rest of it is skipped,
    // and it counts as none.
    void dropSmallValue()
    {
        skipDepth_ = static_cast<int>(frames_.size() - *smallRoot_);
        frames_.resize(*smallRoot_);
        smallRoot_.reset();
        noneAfterSkip_ = true;
    }

    bool value(core::Value&& v)
    {
        if (skipDepth_ > 0) return true;
        if (frames_.empty()) {
            result = std::move(v);
            return true;
        }
        Frame& parent = frames_.back();
        if (parent.childKeep == Keep::Nothing) return true;
        if (smallRoot_ && ++smallValues_ > kSmallValues) {
            dropSmallValue();
            return true;
        }
        if (parent.isDict) {
            parent.dict.emplace_back(parent.key, std::move(v));
        } else {
            // A value among a map's numbers: a ragged list, or one that holds other things.
            if (parent.strict && parent.mapData) throw notAnArray();
            if (parent.gathers && parent.mode != Mode::Values) toValues(parent);
            parent.list.push_back(std::move(v));
        }
        return true;
    }

    template <class Number> bool number(Number n)
    {
        if (skipDepth_ > 0) return true;
        if (!frames_.empty()) {
            Frame& parent = frames_.back();
            if (parent.gathers && (parent.mode == Mode::Empty || parent.mode == Mode::Numbers)) {
                if (++mapValues_ > maxMapValues_)
                    throw FileIOError(QStringLiteral("the label maps hold more values than the text can describe"));
                parent.numbers.add(n);
                parent.mode = Mode::Numbers;
                ++parent.children;
                return true;
            }
            if (parent.strict && parent.isMaps) throw notAnArray();
        }
        if constexpr (std::is_same_v<Number, std::uint64_t>) {
            if (n > static_cast<std::uint64_t>(INT64_MAX)) return value(core::Value(static_cast<double>(n)));
            return value(core::Value(static_cast<std::int64_t>(n)));
        } else {
            return value(core::Value(n));
        }
    }

    bool block(NumberBlock numbers, core::NdArray::Shape shape)
    {
        if (!frames_.empty()) {
            Frame& parent = frames_.back();
            const bool fits = parent.mode == Mode::Empty || (parent.mode == Mode::Blocks && parent.childShape == shape);
            if (parent.gathers && fits) {
                parent.numbers.append(numbers);
                parent.childShape = std::move(shape);
                parent.mode = Mode::Blocks;
                ++parent.children;
                return true;
            }
        }
        return value(core::Value(numbers.take(std::move(shape))));
    }

    std::vector<Frame> frames_;
    std::uint64_t maxMapValues_;
    std::uint64_t mapValues_ = 0;
    KeepRule rule_;
    // Containers being skipped (not kept) that are still open.
    int skipDepth_ = 0;
    bool noneAfterSkip_ = false;
    // The frame where the Keep::Small value being read starts, and the values it holds so far.
    std::optional<std::size_t> smallRoot_;
    std::size_t smallValues_ = 0;
};

// A device, or the next `length` bytes of it, as a stream for nlohmann's parser, read in pieces.
class DeviceBuffer : public std::streambuf {
public:
    DeviceBuffer(QIODevice& device, std::optional<qint64> length) : device_(device), left_(length) {}

protected:
    int_type underflow() override
    {
        const qint64 want = left_ ? std::min<qint64>(*left_, static_cast<qint64>(buffer_.size())) : static_cast<qint64>(buffer_.size());
        const qint64 n = want > 0 ? device_.read(buffer_.data(), want) : 0;
        if (n <= 0) return traits_type::eof();
        if (left_) *left_ -= n;
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    QIODevice& device_;
    std::optional<qint64> left_;
    std::array<char, 1 << 16> buffer_{};
};

// Runs `parse` (nlohmann's SAX parser over some input) into a record.
template <class Parse> core::Value parseWith(std::uint64_t textBytes, const KeepRule& keep, Parse parse)
{
    // A value takes at least one byte of text: the budget of an uncompressed page of this size.
    RecordBuilder builder(limits::decodedBudget(textBytes, 1), keep);
    try {
        parse(&builder);
    } catch (const Json::exception& e) {
        throw FileIOError(QStringLiteral("not valid JSON (%1)").arg(QString::fromUtf8(e.what())));
    }
    return std::move(builder.result);
}

}  // namespace

core::Value parseRecord(const char* begin, const char* end, const KeepRule& keep)
{
    return parseWith(static_cast<std::uint64_t>(end - begin), keep,
                     [&](RecordBuilder* builder) { Json::sax_parse(begin, end, builder); });
}

core::Value parseRecord(QIODevice& device, const KeepRule& keep, std::optional<qint64> length)
{
    const std::uint64_t textBytes = length ? static_cast<std::uint64_t>(std::max<qint64>(0, *length))
                                  : device.isSequential() ? limits::kMaxDecodedBytes
                                                          : static_cast<std::uint64_t>(std::max<qint64>(0, device.size() - device.pos()));
    DeviceBuffer buffer(device, length);
    std::istream stream(&buffer);
    return parseWith(textBytes, keep, [&](RecordBuilder* builder) { Json::sax_parse(stream, builder); });
}

}  // namespace host::json
