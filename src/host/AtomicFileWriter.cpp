#include "host/AtomicFileWriter.h"

#include "host/FileIOError.h"
#include "host/FileIOPathKind.h"

#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {
QString failure(const QString& path, const QString& what, const QString& reason)
{
    return QStringLiteral("Cannot write %1 file \"%2\": %3").arg(what, path, reason);
}

// The new file takes the owner, group and mode of the one it replaces, where the process may: a
// save by another user (or by root) must not take the file from its owner. The owner first, as
// changing it clears the set-user and set-group bits.
void keepOwnerAndMode(QSaveFile& file, const struct stat& old)
{
    const int fd = file.handle();
    if (fd < 0) return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
}
}  // namespace

void writeAll(QIODevice& device, const void* data, qint64 size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const qint64 written = device.write(bytes, size);
        if (written <= 0) throw FileIOError(device.errorString());
        bytes += written;
        size -= written;
    }
}

void writeFileAtomically(const QString& path, const QString& what, const std::function<void(QIODevice&)>& fill)
{
    if (path.isEmpty()) throw FileIOError(failure(path, what, QStringLiteral("no file name given")));
    const QFileInfo parent(QFileInfo(path).absolutePath());
    if (!parent.isDir())
        throw FileIOError(failure(path, what, QStringLiteral("the folder \"%1\" does not exist").arg(parent.filePath())));
    // A save replaces a regular file (or makes one), nothing else: a FIFO or device written over
    // would be gone, and opened it would block or write where no file is.
    const PathStatus old = pathStatus(path);
    if (old.kind == PathKind::Folder) throw FileIOError(failure(path, what, QStringLiteral("a folder of that name exists")));
    if (old.kind != PathKind::Regular && old.kind != PathKind::Missing)
        throw FileIOError(failure(path, what, QStringLiteral("%1 of that name exists, not a regular file").arg(kindName(old.kind))));

    QSaveFile file(path);
    // Never fall back to writing the target in place: that is what would lose the old file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) throw FileIOError(failure(path, what, file.errorString()));
    if (old.kind == PathKind::Regular) keepOwnerAndMode(file, old.info);
    try {
        fill(file);
        // The buffered tail must reach the file here: commit() flushes it too, but renames the file
        // even when that flush fails (a full disk), leaving a cut-short file reported as saved.
        if (!file.flush() || file.error() != QFileDevice::NoError) throw FileIOError(file.errorString());
    } catch (const std::exception& e) {
        file.cancelWriting();
        throw FileIOError(failure(path, what, QString::fromUtf8(e.what())));
    }
    if (!file.commit()) throw FileIOError(failure(path, what, file.errorString()));
}

void writeFileAtomically(const QString& path, const QString& what, const QByteArray& content)
{
    writeFileAtomically(path, what, [&](QIODevice& device) { writeAll(device, content.constData(), content.size()); });
}

}  // namespace host
