#pragma once
// Replaces a file only once its new content is complete and flushed: the content goes to a
// temporary file in the same folder, which is renamed over the old file (QSaveFile). A failure at
// any point (no permission, full disk, the parent is not a folder) leaves the old file whole and
// throws FileIOError with a text that names the file.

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
