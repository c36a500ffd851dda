#pragma once
// JSON text to a record (core::Value), read event by event (nlohmann's SAX parser): no second copy
// of the document, nesting refused as it is met, and a dictionary that holds a key twice refused
// (which of the two values counts would be a guess).
//
// A reader says what it keeps of the record (KeepRule): everything is parsed and checked (syntax,
// nesting, texts: a lone UTF-16 surrogate is refused wherever it is), but what is not kept costs no
// memory. So a label-map reader holds the maps and the few keys it reads, whatever else a file
// carries beside them.
//
// The maps of a dictionary under a key "maps" that are lists of numbers (label maps written as
// nested lists by other tools) are read straight into arrays: a rectangular nested list becomes one
// array of its shape, typed as NumberBlock says; a ragged one stays a list (of arrays and values).
// So a map of 8-bit values costs about a byte per value, not a tree of values.

#include "core/Value.h"
#include "host/fileio/FileIOError.h"

#include <QIODevice>
#include <QStringList>

#include <functional>
#include <optional>

namespace host::json {

// Deeper nesting than any record of ours has is refused while parsing.
constexpr int kMaxDepth = 256;
// A value kept as Keep::Small holds at most this many values; a larger one counts as none.
constexpr std::size_t kSmallValues = std::size_t{1} << 16;

enum class Keep {
    Nothing,  // parsed and checked, not stored
    Chosen,   // a dictionary whose entries the rule picks key by key (a list here keeps no items)
    All,      // everything (nested-list maps under "maps" as arrays, see above)
    Small,    // everything when it holds at most kSmallValues values, otherwise none
    Numbers,  // everything, and every rectangular list of numbers (not empty) as an array
};
// What to keep of the value under a key of a Chosen dictionary, given the keys from the top of the
// record down to that key. Without a rule the whole record is kept (Keep::All).
using KeepRule = std::function<Keep(const QStringList& keyPath)>;

struct NestingError : FileIOError {
    using FileIOError::FileIOError;
};

// Throws NestingError for nesting deeper than kMaxDepth, FileIOError for text that is not JSON, a
// key given twice in a dictionary that is kept, or nested-list maps with more values than a page of
// the text's size may hold.
core::Value parseRecord(const char* begin, const char* end, const KeepRule& keep = {});
// The same, read from the device's current position in pieces (no copy of the whole text): to its
// end, or the next `length` bytes.
core::Value parseRecord(QIODevice& device, const KeepRule& keep = {}, std::optional<qint64> length = std::nullopt);

}  // namespace host::json
