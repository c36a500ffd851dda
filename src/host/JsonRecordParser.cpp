/*
 * Builds a core::Value from JSON text while the parser is still reading, and packs nested number
 * lists below a "maps" key directly into arrays. Both parseRecord overloads go through parseWith,
 * which sets a limit on map values and lets nlohmann's parser call RecordBuilder once per event.
 * The builder keeps a stack of open containers; a finished one is popped first and then handed to
 * its parent, or becomes `result` when the stack is empty. A list of map data stays packed as long
 * as its elements agree in kind and shape, and turns into an ordinary list at the first that does
 * not.
 */
#include "host/JsonRecordParser.h"

#include "host/FileIOLimits.h"
#include "host/FileIONumberBlock.h"

#include <nlohmann/json.hpp>

#include <array>
#include <istream>
#include <streambuf>

namespace host::json {

namespace {

using Json = nlohmann::ordered_json;

// The callbacks either return true or throw, so the parser's own return value carries no
// information. One builder serves one parse, because the stack and the count of map values are not
// reset.
class RecordBuilder {
public:
    explicit RecordBuilder(std::uint64_t maxMapValues) : maxMapValues_(maxMapValues) {}

    core::Value result;

    bool null() { return value(core::Value{}); }
    // A boolean takes the number path: inside map data it is packed as a number, elsewhere it
    // stays a boolean.
    bool boolean(bool b) { return number(b); }
    bool number_integer(std::int64_t v) { return number(v); }
    bool number_unsigned(std::uint64_t v) { return number(v); }
    bool number_float(double v, const std::string&) { return number(v); }
    bool string(std::string& text) { return value(core::Value(QString::fromStdString(text))); }
    // JSON text has no binary values; the parser's handler interface demands this member all the
    // same.
    bool binary(Json::binary_t&) { return value(core::Value{}); }
    bool key(std::string& text)
    {
        // The key waits in its own dictionary's frame, so it survives the nested containers opened
        // before its value is complete.
        frames_.back().key = QString::fromStdString(text);
        return true;
    }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object()
    {
        // The frame must be popped before value() runs, because value() takes the top of the stack
        // as the parent.
        core::ValueDict dict = std::move(frames_.back().dict);
        frames_.pop_back();
        return value(core::Value(std::move(dict)));
    }
    bool end_array()
    {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        // Lists outside the maps, and map lists that lost their regular form, are handed on as
        // plain lists. An empty map list is still in mode Empty and goes on as a block of shape
        // {0}.
        if (!frame.mapData || frame.mode == Mode::Values) return value(core::Value(std::move(frame.list)));
        // Example: in [[1,2],[3,4]] each inner list ends as a block of shape {2}. The outer one
        // then has 2 children and childShape {2}, which gives {2,2}.
        core::NdArray::Shape shape{static_cast<std::int64_t>(frame.children)};
        if (frame.mode == Mode::Blocks) shape.insert(shape.end(), frame.childShape.begin(), frame.childShape.end());
        return block(std::move(frame.numbers), std::move(shape));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        throw FileIOError(QStringLiteral("not valid JSON (%1)").arg(QString::fromUtf8(e.what())));
    }

private:
    // A list below "maps" gathers numbers, or equally shaped blocks of numbers, until something
    // else arrives; then it becomes an ordinary list.
    enum class Mode { Empty, Numbers, Blocks, Values };
    struct Frame {
        bool isDict = false;
        bool isMaps = false;   // the dictionary under a key "maps"
        bool mapData = false;  // a list that is a map of it, or inside one
        core::ValueDict dict;
        QString key;
        core::ValueList list;
        Mode mode = Mode::Empty;
        NumberBlock numbers;
        // Shape shared by all child blocks gathered so far; it has meaning in mode Blocks only.
        core::NdArray::Shape childShape;
        std::size_t children = 0;
    };

    bool open(bool isDict)
    {
        // The stack size is the number of containers already open, so 256 may be nested and the
        // next one is refused.
        if (frames_.size() >= static_cast<std::size_t>(kMaxDepth))
            throw NestingError(QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxDepth));
        Frame frame;
        frame.isDict = isDict;
        if (!frames_.empty()) {
            const Frame& parent = frames_.back();
            // Only lists directly in the "maps" dictionary, or inside such a list, are map data. A
            // dictionary within a map list breaks the chain, and lists inside it are ordinary
            // again.
            if (isDict) frame.isMaps = parent.isDict && parent.key == QLatin1String("maps");
            else frame.mapData = parent.isDict ? parent.isMaps : parent.mapData;
        }
        frames_.push_back(std::move(frame));
        return true;
    }

    // The numbers gathered so far become ordinary list items.
    static void toValues(Frame& frame)
    {
        // Integers and floats are told apart for the block as a whole, so one float among the
        // numbers makes all of them come out through floatAt.
        if (frame.mode == Mode::Numbers) {
            for (std::size_t i = 0; i < frame.children; ++i) {
                if (frame.numbers.isFloat()) frame.list.emplace_back(frame.numbers.floatAt(i));
                else frame.list.emplace_back(frame.numbers.integerAt(i));
            }
        } else if (frame.mode == Mode::Blocks) {
            // Child blocks lie one after another in `numbers`. With childShape {2,3} each takes 6
            // numbers, so block 1 starts at number 6.
            std::size_t each = 1;
            for (std::int64_t d : frame.childShape) each *= static_cast<std::size_t>(d);
            for (std::size_t k = 0; k < frame.children; ++k) frame.list.emplace_back(frame.numbers.slice(k * each, frame.childShape));
        }
        frame.numbers = NumberBlock();
        // There is no way back from this mode: later numbers and blocks are added to the list one
        // by one.
        frame.mode = Mode::Values;
    }

    bool value(core::Value&& v)
    {
        if (frames_.empty()) {
            result = std::move(v);
            return true;
        }
        Frame& parent = frames_.back();
        if (parent.isDict) {
            parent.dict.emplace_back(parent.key, std::move(v));
        } else {
            // What was gathered before has to be moved into the list first, or the new item would
            // come ahead of it.
            if (parent.mapData && parent.mode != Mode::Values) toValues(parent);
            parent.list.push_back(std::move(v));
        }
        return true;
    }

    template <class Number> bool number(Number n)
    {
        if (!frames_.empty()) {
            Frame& parent = frames_.back();
            // Numbers are packed only while the list holds nothing but numbers; after a block or
            // another value they go through value() below.
            if (!parent.isDict && parent.mapData && (parent.mode == Mode::Empty || parent.mode == Mode::Numbers)) {
                // Counted across all maps of the record, not per list, so many small maps share
                // one limit.
                if (++mapValues_ > maxMapValues_)
                    throw FileIOError(QStringLiteral("the label maps hold more values than the text can describe"));
                parent.numbers.add(n);
                parent.mode = Mode::Numbers;
                ++parent.children;
                return true;
            }
        }
        // The same rule as in fromJsonAt: above the int64 range an unsigned number becomes a
        // double.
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
            // In [[1,2],[3]] the second block has shape {1} against {2}, so it does not fit.
            // value() then turns the first into a list item and adds the second as an array of its
            // own.
            const bool fits = parent.mode == Mode::Empty || (parent.mode == Mode::Blocks && parent.childShape == shape);
            if (!parent.isDict && parent.mapData && fits) {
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
};

// A device as a stream for nlohmann's parser, read in pieces.
class DeviceBuffer : public std::streambuf {
public:
    explicit DeviceBuffer(QIODevice& device) : device_(device) {}

protected:
    // Called when the buffer is used up. Zero bytes and a read error both end the stream, so text
    // that breaks off midway shows up as a JSON error.
    int_type underflow() override
    {
        const qint64 n = device_.read(buffer_.data(), static_cast<qint64>(buffer_.size()));
        if (n <= 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        // to_int_type keeps a byte of 0xFF distinct from eof, which a plain conversion of a signed
        // char would not.
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    QIODevice& device_;
    std::array<char, 1 << 16> buffer_{};
};

// Runs `parse` (nlohmann's SAX parser over some input) into a record.
template <class Parse> core::Value parseWith(std::uint64_t textBytes, Parse parse)
{
    // A value takes at least one byte of text: the budget of an uncompressed page of this size.
    RecordBuilder builder(limits::decodedBudget(textBytes, 1));
    try {
        parse(&builder);
    } catch (const Json::exception& e) {
        throw FileIOError(QStringLiteral("not valid JSON (%1)").arg(QString::fromUtf8(e.what())));
    }
    return std::move(builder.result);
}

}  // namespace

core::Value parseRecord(const char* begin, const char* end)
{
    return parseWith(static_cast<std::uint64_t>(end - begin), [&](RecordBuilder* builder) { Json::sax_parse(begin, end, builder); });
}

core::Value parseRecord(QIODevice& device)
{
    // A sequential device cannot tell its size, so the general limit stands in for it; otherwise
    // only the bytes from the current position on count.
    const std::uint64_t textBytes = device.isSequential() ? limits::kMaxDecodedBytes
                                                          : static_cast<std::uint64_t>(std::max<qint64>(0, device.size() - device.pos()));
    DeviceBuffer buffer(device);
    std::istream stream(&buffer);
    return parseWith(textBytes, [&](RecordBuilder* builder) { Json::sax_parse(stream, builder); });
}

}  // namespace host::json
