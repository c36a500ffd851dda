/*
 * Sorts what stat reports at a path into a PathKind, keeping the whole stat result for the caller,
 * and words each kind for messages.
 */
#include "host/fileio/FileIOPathKind.h"

#include <QFile>

namespace host {

PathStatus pathStatus(const QString& path)
{
    PathStatus status;
    // Any failure of stat counts as Missing, such as an absent file or a link whose target is
    // gone; an empty path is not looked up.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status.info) != 0) return status;
    const mode_t type = status.info.st_mode & S_IFMT;
    if (type == S_IFREG) status.kind = PathKind::Regular;
    else if (type == S_IFDIR) status.kind = PathKind::Folder;
    else if (type == S_IFIFO) status.kind = PathKind::Fifo;
    else if (type == S_IFSOCK) status.kind = PathKind::Socket;
    else status.kind = PathKind::Device;
    return status;
}

QString kindName(PathKind kind)
{
    switch (kind) {
    case PathKind::Folder: return QStringLiteral("a folder");
    case PathKind::Fifo: return QStringLiteral("a FIFO (named pipe)");
    case PathKind::Device: return QStringLiteral("a device");
    case PathKind::Socket: return QStringLiteral("a socket");
    case PathKind::Regular: return QStringLiteral("a regular file");
    case PathKind::Missing: break;
    }
    return QStringLiteral("nothing");
}

}  // namespace host
