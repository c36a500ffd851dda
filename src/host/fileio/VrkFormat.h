#pragma once
// The host's own data format, ".vrk": one record (core::Value) with its arrays stored as
// compressed binary. The layout is documented in docs/vrk-format.md:
//
//   offset 0   8 bytes   magic 89 56 52 4B 0D 0A 1A 0A ("\x89VRK\r\n\x1a\n")
//   offset 8   uint32    format version, little-endian (1)
//   offset 12  uint64    header length N in bytes, little-endian
//   offset 20  N bytes   header: UTF-8 JSON {"record": ..., "arrays": [...]}
//   then                 the arrays' data blocks, array after array, block after block
//
// In "record" every array is replaced by {"$array": i}, an index into "arrays" (a dictionary of
// the record that looks like one is escaped as the JSON form does, see JsonArrays.h). Each entry of
// "arrays" is {"dtype": "uint8", "shape": [...], "chunk_bytes": C, "blocks": [s0, s1, ...]}: the
// array's little-endian C-order bytes are cut into blocks of C bytes (the last one shorter), each
// stored as a zlib stream of s_k bytes.

#include "core/Value.h"
#include "host/fileio/JsonRecordParser.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace host::vrk {

constexpr char kMagic[8] = {'\x89', 'V', 'R', 'K', '\r', '\n', '\x1a', '\n'};
constexpr std::uint32_t kVersion = 1;
// The one key of an array reference in the record.
inline const QString kArrayTag = QStringLiteral("$array");

bool hasMagic(const QByteArray& firstBytes);

// Writes the record to the device; throws FileIOError when the device refuses bytes.
void write(QIODevice& device, const core::Value& record);

// Reads a record. Throws FileIOError with a clear text when the bytes are not a ".vrk" file, come
// from a newer version, are cut short, or when the header does not agree with the data. With
// `keep`, only what it keeps of the record is built (JsonRecordParser.h), and only the arrays
// that this part refers to are read.
core::Value read(QIODevice& device, const json::KeepRule& keep = {});

}  // namespace host::vrk
