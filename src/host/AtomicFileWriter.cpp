#include "host/AtomicFileWriter.h"

#include "host/FileIOError.h"

#include <QFileInfo>
#include <QSaveFile>

namespace host {

namespace {
QString failure(const QString& path, const QString& what, const QString& reason)
{
    return QStringLiteral("Cannot write %1 file \"%2\": %3").arg(what, path, reason);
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
    if (QFileInfo(path).isDir()) throw FileIOError(failure(path, what, QStringLiteral("a folder of that name exists")));

    QSaveFile file(path);
    // Never fall back to writing the target in place: that is what would lose the old file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) throw FileIOError(failure(path, what, file.errorString()));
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
