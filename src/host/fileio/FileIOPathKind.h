#pragma once
// What is at a path, for the readers and the writer of the file module: nothing, a regular file,
// or something that reads and writes like no file (a folder, a FIFO, a device, a socket). Told
// without opening it, so that a FIFO never blocks. Symbolic links are followed: a save writes
// through a link to the file it points to.

#include <QString>

#include <sys/stat.h>

namespace host {

enum class PathKind { Missing, Regular, Folder, Fifo, Device, Socket };

struct PathStatus {
    PathKind kind = PathKind::Missing;
    struct stat info {};  // valid unless Missing
};

PathStatus pathStatus(const QString& path);

// "a folder", "a FIFO (named pipe)", "a device", "a socket", for messages.
QString kindName(PathKind kind);

}  // namespace host
