#include "host/fileio/AtomicFileWriter.h"

#include "host/fileio/FileIOAccess.h"
#include "host/fileio/FileIOError.h"
#include "host/fileio/FileIOPathKind.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

std::atomic<SyncCall> g_sync{&::fsync};

// A temporary file that no writer has touched for this long, and that none holds, is a left-over.
constexpr int kStaleSeconds = 10;
// Links followed to the file a save writes through to (the kernel's own limit).
constexpr int kMaxLinkHops = 40;

QString failure(const QString& path, const QString& what, const QString& reason)
{
    return QStringLiteral("Cannot write %1 file \"%2\": %3").arg(what, path, reason);
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The file a save replaces: the path itself, or the file its symbolic links lead to.
QString resolvedTarget(const QString& path)
{
    QString target = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < kMaxLinkHops && QFileInfo(target).isSymLink(); ++hop) target = QFileInfo(target).symLinkTarget();
    return target;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Removes this file's temporaries that no save is writing: none holds its lock (every writer
// holds one from creating its file to renaming it) and none wrote to it lately (a file made a
// moment ago may not be locked yet).
void removeStaleTemporaries(const QString& folder, const QString& prefix)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    const time_t now = ::time(nullptr);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const Descriptor file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat info {};
        if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (now - info.st_mtime < kStaleSeconds || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
        (void)::unlink(path.constData());
    }
}

// The new file, open for writing and locked: without a name where the file system allows it (a
// process killed while writing leaves nothing), otherwise under a temporary name.
struct NewFile {
    int fd = -1;
    QString name;  // empty while it has none
};

QString randomTemporaryName(const QString& folder, const QString& prefix)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = prefix;
    for (int i = 0; i < 6; ++i) name += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    return QDir(folder).filePath(name);
}

NewFile createNewFile(const QString& folder, const QString& prefix)
{
    NewFile file;
    file.fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (file.fd < 0) {
        for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
            file.name = randomTemporaryName(folder, prefix);
            file.fd = ::open(QFile::encodeName(file.name).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
            if (file.fd < 0 && errno != EEXIST) break;
        }
        if (file.fd < 0) throw FileIOError(systemError(errno));
    }
    (void)::flock(file.fd, LOCK_EX);
    return file;
}

// Gives the unnamed file a temporary name in the folder, for the rename.
void nameNewFile(NewFile& file, const QString& folder, const QString& prefix)
{
    if (!file.name.isEmpty()) return;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = randomTemporaryName(folder, prefix);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW) == 0) {
            file.name = name;
            return;
        }
        if (errno != EEXIST) throw FileIOError(systemError(errno));
    }
    throw FileIOError(QStringLiteral("no free temporary name in the folder"));
}

void removeNewFile(NewFile& file)
{
    if (!file.name.isEmpty()) (void)::unlink(QFile::encodeName(file.name).constData());
    if (file.fd >= 0) ::close(file.fd);
    file = {};
}

}  // namespace

SyncCall replaceSyncCall(SyncCall call) { return g_sync.exchange(call ? call : &::fsync); }

QString temporaryNamePrefix(const QString& path)
{
    // A short name whatever the file's: a name of 255 bytes must still save. The hash keeps one
    // file's temporaries apart from another's, for the clean-up.
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(QFileInfo(path).fileName()), QCryptographicHash::Sha256);
    return QStringLiteral(".tessary-save-%1-").arg(QString::fromLatin1(hash.toHex().left(12)));
}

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

    const QString target = resolvedTarget(path);
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray targetName = QFile::encodeName(QFileInfo(target).fileName());
    if (targetName.size() > NAME_MAX)
        throw FileIOError(failure(path, what, QStringLiteral("the file name is too long (%1 bytes, at most %2)").arg(targetName.size()).arg(NAME_MAX)));
    const QString prefix = temporaryNamePrefix(target);
    removeStaleTemporaries(folder, prefix);

    NewFile file;
    try {
        file = createNewFile(folder, prefix);
        if (old.kind == PathKind::Regular) keepAccess(file.fd, QFile::encodeName(target), old.info);
        {
            QFile device;
            if (!device.open(file.fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) throw FileIOError(device.errorString());
            fill(device);
            // The buffered tail must reach the file before it is synced and renamed: a flush that
            // fails (a full disk) would otherwise leave a cut-short file reported as saved.
            if (!device.flush() || device.error() != QFileDevice::NoError) throw FileIOError(device.errorString());
        }
        // Written is not yet on the disk: a sync the disk refuses (an I/O error, a thin volume out
        // of space, a network file system's write-back) is a failed save, and the old file stays.
        if (g_sync.load()(file.fd) != 0) {
            const int error = errno;
            throw FileIOError(QStringLiteral("the disk did not take the data (%1)").arg(systemError(error)));
        }
        nameNewFile(file, folder, prefix);
        if (::rename(QFile::encodeName(file.name).constData(), QFile::encodeName(target).constData()) != 0)
            throw FileIOError(systemError(errno));
    } catch (const std::exception& e) {
        removeNewFile(file);
        throw FileIOError(failure(path, what, QString::fromUtf8(e.what())));
    }
    ::close(file.fd);  // also gives up the lock; the data is on the disk already

    // The rename is on the disk only once the folder is: until then a crash may bring the old file back.
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 || g_sync.load()(dir.fd) == 0) return;
    const int error = errno;
    // A file system that cannot sync folders (EINVAL) puts the rename on the disk with the file.
    if (error != EINVAL)
        throw FileIOError(failure(path, what, QStringLiteral("the new file is in place, but the disk did not confirm its folder (%1)")
                                                  .arg(systemError(error))));
}

void writeFileAtomically(const QString& path, const QString& what, const QByteArray& content)
{
    writeFileAtomically(path, what, [&](QIODevice& device) { writeAll(device, content.constData(), content.size()); });
}

}  // namespace host
