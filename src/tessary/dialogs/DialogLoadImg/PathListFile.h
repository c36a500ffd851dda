#pragma once
// Path list files: plain text, one path per line, in the platform's default text encoding. They are
// a source of the load-images dialog and its record of a selection ("selected_images.txt", ...).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessary {

// The entries of a list file's bytes: LF, CR LF and a lone CR end a line; the last line counts
// whether or not a line end follows it; each line is trimmed of white space at both ends. A line
// blank after trimming stays as an empty entry, so that entry i still pairs with image i. One
// byte-order mark at the start of the file is dropped; nothing else is removed (quotes stay). None
// when the bytes are not valid text in the default encoding.
std::optional<QStringList> parsePathList(const QByteArray& bytes);

// Reads the list file at `path`; none when it cannot be opened, read or decoded.
std::optional<QStringList> readPathListFile(const QString& path);

// The text a selection is written as: each entry trimmed and followed by the platform's line end;
// a blank entry is written as an empty line so that positions survive a round trip.
QString pathListText(const QStringList& entries);

// Writes `entries` to `path` atomically: the file is replaced only when all of it was written, so
// a failed write leaves an existing file as it was. False on failure (also for an entry the
// default encoding cannot represent).
bool writePathListFile(const QString& path, const QStringList& entries);

// Where the list file `fileName` of a selection goes: beside the first entry that is not blank (its
// folder part joined with the name; the bare name when that entry has no folder part). None when
// every entry is blank: there is no folder the selection belongs to.
std::optional<QString> pathListFileLocation(const QStringList& entries, const QString& fileName);

// White space as the list files understand it: Unicode white space plus the ASCII separators
// U+001C to U+001F.
QString trimmedPathText(const QString& text);

}  // namespace tessary
