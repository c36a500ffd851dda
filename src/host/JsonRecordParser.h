#pragma once
// JSON text to a record (core::Value), read event by event (nlohmann's SAX parser): no second copy
// of the document, and nesting refused as it is met.
//
// The maps of a dictionary under a key "maps" that are lists of numbers (label maps written as
// nested lists by other tools) are read straight into arrays: a rectangular nested list becomes one array of its shape, typed as
// NumberBlock says; a ragged one stays a list (of arrays and values). So a map of 8-bit values
// costs about a byte per value, not a tree of values.

#include "core/Value.h"
#include "host/FileIOError.h"

#include <QIODevice>

namespace host::json {

// Deeper nesting than any record of ours has is refused while parsing.
constexpr int kMaxDepth = 256;

struct NestingError : FileIOError {
    using FileIOError::FileIOError;
};

// Throws NestingError for nesting deeper than kMaxDepth, FileIOError for text that is not JSON or
// for nested-list maps with more values than a page of the text's size may hold.
core::Value parseRecord(const char* begin, const char* end);
// The same, read from the device's current position to its end in pieces (no copy of the whole text).
core::Value parseRecord(QIODevice& device);

}  // namespace host::json
