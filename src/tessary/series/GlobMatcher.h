#pragma once
// Matching a folder's entries against a glob pattern, for the folder sources of the load-images
// dialog.
//
// The pattern is relative to the folder and may hold several components joined by "/". Within a
// component `*` matches any run of characters, `?` one character and `[...]` one character of a
// set (`[!...]` one character outside it); names beginning with a dot match like any other. A
// component `**` matches the folder itself and every folder beneath it. Letter case counts except on
// Windows. Recursive matching puts `**/` in front of the pattern.
//
// Symbolic links to folders are not descended into by `**` (so link loops end), folders that may
// not be read are passed over, and a folder that does not exist gives no match. Every match, folder
// or file, is given as the folder joined with its relative path, in native form, and the result is
// sorted in plain code-point order of the whole path, the order in which the loader sorts images,
// so that lists scanned from parallel folders pair by position.

#include <QString>
#include <QStringList>

#include <atomic>

namespace tessary {

// Throws core::ValueError for a pattern that is empty, names a root or drive, or has a "[" without
// its closing "]" (the message says which). When `cancelled`
// becomes true the scan stops early and returns what it has.
QStringList matchFiles(const QString& folder, const QString& pattern, bool recursive = true,
                       const std::atomic_bool* cancelled = nullptr);

// The message matchFiles would refuse `pattern` with, or "" when it takes the pattern.
QString filterError(const QString& pattern);

// Code-point order of two texts (QString compares UTF-16 units, which differs above U+FFFF).
bool codePointLess(const QString& a, const QString& b);

}  // namespace tessary
