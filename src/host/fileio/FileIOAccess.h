#pragma once
// Who may read and write a file, carried from the file a save replaces to the new one: owner,
// group, mode, the POSIX access ACL and the user's extended attributes ("user.*"), each where the
// process may set it.

#include <QByteArray>

#include <sys/stat.h>

namespace host {

// `fd` is the new file, `oldPath` the file it replaces and `old` that file's status. Failures to
// set an attribute are not errors: the save goes on with what could be kept. The mode's group bits
// come from the ACL's group entry (the ACL's mask, which the mode shows while an ACL is set, would
// give the owning group what only the named users had); setting the ACL itself shows the mask again.
void keepAccess(int fd, const QByteArray& oldPath, const struct stat& old);

}  // namespace host
