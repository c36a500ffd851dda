#pragma once
// The state of a label-map file as the window last read or wrote it: its size, modification time and
// identity on disk. A save replaces a file without keeping it aside only while it is still in that
// state; a file changed since (by another window, another program, or for another image) is kept.

#include <QString>

#include <cstdint>
#include <optional>

namespace tessary {

struct LabelMapFileState {
    QString path;              // absolute
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;   // nanoseconds: two saves within one second must not look alike
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const LabelMapFileState&) const = default;

    // The file at `path` now; none when there is no regular file there.
    static std::optional<LabelMapFileState> of(const QString& path);
};

}  // namespace tessary
