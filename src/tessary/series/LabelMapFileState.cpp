/*
 * Takes a snapshot of a regular file with one stat call, so that two snapshots can be compared
 * field by field.
 */
#include "series/LabelMapFileState.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tessary {

std::optional<LabelMapFileState> LabelMapFileState::of(const QString& path)
{
    if (path.isEmpty()) return std::nullopt;
    struct stat status {};
    // stat follows symbolic links: size, time and inode are the target's, while the path stays the
    // link's.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    LabelMapFileState state;
    state.path = QFileInfo(path).absoluteFilePath();
    state.size = static_cast<std::int64_t>(status.st_size);
    // 2 s and 5 ns become 2000000005.
    state.modifiedNs = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    state.device = static_cast<std::uint64_t>(status.st_dev);
    state.inode = static_cast<std::uint64_t>(status.st_ino);
    return state;
}

}  // namespace tessary
