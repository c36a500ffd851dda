#pragma once
// Replaces a file only once its new content is complete and on the disk: the content goes to a
// temporary file in the same folder, which is synced (its result checked) and then renamed over
// the old file; the folder is synced after the rename. A failure at any point (no permission, a
// full disk, a sync the disk refused, the parent is not a folder) leaves the old file whole, or,
// when only the folder's sync failed, says that the new file is in place but not confirmed, and
// throws FileIOError with a text that names the file.
//
// The new file keeps the old one's owner, group, mode, access ACL and user extended attributes
// ("user.*") where the process may set them; where the ACL cannot be kept, the mode's group bits
// come from the ACL's group entry, so that no one gains access. It is a new file: other hard links
// to the old one keep the old content. A path where something other than a regular file is (a
// folder, a FIFO, a device) is refused, saying what it is; a symbolic link is written through to
// the file it points to.
//
// The temporary file has no name while it is written (where the file system allows it), then a
// short hidden one beginning with temporaryNamePrefix(): a file name of up to 255 bytes saves
// again and again. One left by a process killed between naming and renaming it is removed at the
// next save of that file, once no writer holds it.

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

// The start of the names of the temporary files that a save of `path` (a file, not a link) makes
// in its folder.
QString temporaryNamePrefix(const QString& path);

// The call that puts a file's (or a folder's) data on the disk, fsync by default. Tests replace it
// to make the disk refuse; returns the call it replaces.
using SyncCall = int (*)(int fd);
SyncCall replaceSyncCall(SyncCall call);

}  // namespace host
