#pragma once
// Replaces a file only once its new content is complete and flushed: the content goes to a
// temporary file in the same folder, which is renamed over the old file (QSaveFile). A failure at
// any point (no permission, full disk, the parent is not a folder) leaves the old file whole and
// throws FileIOError with a text that names the file.
//
// The new file keeps the old one's owner, group and mode where the process may set them. It is a
// new file: other hard links to the old one keep the old content. A path where something other
// than a regular file is (a folder, a FIFO, a device) is refused, saying what it is; a symbolic
// link is written through to the file it points to.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace host {

// `fill` writes the whole content into the device; it may throw, which abandons the write.
// `what` names the kind of file in the error text, as in "label map TIFF".
void writeFileAtomically(const QString& path, const QString& what, const std::function<void(QIODevice&)>& fill);
void writeFileAtomically(const QString& path, const QString& what, const QByteArray& content);

// Writes all of `data` or throws FileIOError (QIODevice::write may write less on a full disk).
void writeAll(QIODevice& device, const void* data, qint64 size);

}  // namespace host
