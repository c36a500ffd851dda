#pragma once
// Writing loader scripts safely: every write goes to a temporary file beside the script and replaces
// it only when complete, so a failed write never truncates a script. The temporary names end in a
// random suffix, never in ".py", so a half-written copy is never taken for a script.

#include <QString>

namespace tessary::scriptfiles {

// Writes `text` as UTF-8 to `path`, creating or replacing it. Throws std::runtime_error with the
// operating system's reason; the old file is then unchanged.
void writeText(const QString& path, const QByteArray& utf8);

// Copies `source` to `destination` (replacing it) with its bytes, permission bits and modification
// time. Throws std::runtime_error with the reason; `destination` is then unchanged.
void copyFile(const QString& source, const QString& destination);

// Whether both paths name the same file: the same device and inode, so symbolic links and hard links
// count. False when either does not exist.
bool isSameFile(const QString& a, const QString& b);

}  // namespace tessary::scriptfiles
