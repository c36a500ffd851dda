// A separate process for the disk-full and memory tests of the file module: it writes one label-map
// file under whatever limits its parent set (a file-size limit), or on a small tmpfs that it mounts
// in a mount namespace of its own, or measures its own peak memory around one read or write. A
// fresh process, so that no thread pool or memory peak of the parent is inherited.
//
//   fileio_write_child write <path> <seed>
//       writes writeSeededLabelMapFile(seed) in the form of the path's suffix; exit 0 when the writer reported
//       success, 3 when it threw FileIOError
//   fileio_write_child peak-read <path>
//   fileio_write_child peak-write-stack <path> <maps> <side>
//       reads the label-map file, or writes a stack of maps of side x side; prints the peak memory
//       (KiB) before the call and after it, for tests of what a read or a write costs
//   fileio_write_child tmpfs <folder> <KiB>
//       mounts a tmpfs of that size on the folder, then for each form writes a small file and over
//       it a larger one that does not fit; exit 0 when every outcome was sound (the old file whole
//       after a reported failure, the new one complete after a reported success), 1 otherwise,
//       77 when no tmpfs can be mounted here

#include "../host/FileIOTestData.h"

#include "host/fileio/FileIOError.h"

#include <QDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSkipped = 77;

bool writeText(const char* file, const QByteArray& text)
{
    const int fd = ::open(file, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A private mount namespace; as an unprivileged user, inside a user namespace of our own.
bool enterMountNamespace()
{
    if (::unshare(CLONE_NEWNS) == 0) return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    writeText("/proc/self/setgroups", "deny");
    return writeText("/proc/self/uid_map", QByteArray::number(uid).prepend("0 ").append(" 1")) &&
           writeText("/proc/self/gid_map", QByteArray::number(gid).prepend("0 ").append(" 1"));
}

bool mountTmpfs(const QString& folder, int kib)
{
    if (!enterMountNamespace()) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    return ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, options.constData()) == 0;
}

bool sameMaps(const std::optional<core::LabelMapDict>& read, const core::LabelMapDict& expected)
{
    if (!read || read->keys() != expected.keys()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!read->at(i).second.equals(expected.at(i).second)) return false;
    return true;
}

int writeOne(const QString& path, int seed)
{
    try {
        fileiotest::writeSeededLabelMapFile(path, seed);
        return 0;
    } catch (const host::FileIOError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
}

int fillTmpfs(const QString& folder, int kib)
{
    if (!mountTmpfs(folder, kib)) return kSkipped;
    const core::LabelMapDict small = fileiotest::grainyMaps(1, 16, 16, 1);
    const core::LabelMapDict large = fileiotest::grainyMaps(3, 256, 256, 2);
    int faults = 0;
    for (const char* suffix : {"tiff", "vrk", "json"}) {
        const QString path = QDir(folder).filePath(QStringLiteral("img_lmp.%1").arg(QString::fromLatin1(suffix)));
        try {
            fileiotest::writeLabelMapFile(path, small, QStringLiteral("old"));
        } catch (const host::FileIOError& e) {
            continue;  // not even the small file fits in this size: nothing to keep
        }
        bool reported = true;
        try {
            fileiotest::writeLabelMapFile(path, large, QStringLiteral("new"));
        } catch (const host::FileIOError&) {
            reported = false;
        }
        const auto [maps, notes] = host::FileIO::read_label_map(path);
        const bool sound = reported ? sameMaps(maps, large) && notes == QStringLiteral("new")
                                    : sameMaps(maps, small) && notes == QStringLiteral("old");
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        if (!sound || files != QStringList{QFileInfo(path).fileName()}) {
            std::fprintf(stderr, "%s with %d KiB: writer reported %s, file %s, files %s\n", suffix, kib,
                         reported ? "success" : "failure", sound ? "sound" : "WRONG", qPrintable(files.join(u',')));
            ++faults;
        }
        QFile::remove(path);
    }
    return faults == 0 ? 0 : 1;
}

long peakKib()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int peakRead(const QString& path)
{
    const long before = peakKib();
    const auto [maps, notes] = host::FileIO::read_label_map(path);
    std::printf("%ld %ld\n", before, peakKib());
    return maps ? 0 : 1;
}

int peakWriteStack(const QString& path, int count, int side)
{
    core::NdArray stack(core::DType::UInt8, {count, side, side});
    for (int k = 0; k < count; ++k) cv::circle(stack.plane(k).asMat(), {side / 2, side / 2}, side / 4 + k, cv::Scalar(k + 1), -1);
    const long before = peakKib();
    host::FileIO::write_stack_image_file(path, stack, core::LabelColorTable(), core::Value());
    std::printf("%ld %ld\n", before, peakKib());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) return writeOne(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "peak-read") == 0) return peakRead(QString::fromLocal8Bit(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "peak-write-stack") == 0)
        return peakWriteStack(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "tmpfs") == 0) return fillTmpfs(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: fileio_write_child write <path> <seed> | peak-read <path> | "
                         "peak-write-stack <path> <maps> <side> | tmpfs <folder> <KiB>\n");
    return 2;
}
