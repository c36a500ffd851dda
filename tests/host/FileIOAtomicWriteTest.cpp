// A write that fails leaves the file that was there whole, and says why.

#include "FileIOChildProcess.h"
#include "FileIOTestData.h"

#include "host/fileio/AtomicFileWriter.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>


using core::NdArray;
using host::FileIO;
namespace records = host::records;

namespace {

// Drives saves into failure and checks that the target keeps its old bytes, that the error names
// the cause and that no extra file stays in the folder. The fixture writes one good label map file
// and remembers its bytes; the tests then save over it or to paths that cannot take a file,
// turning the thrown error into text. Later tests cover mode, owner and paths that are no regular
// file. The last two run the save in a child process, under a file-size limit or on a small tmpfs,
// and judge it by exit status.
class AtomicWrites : public testing::Test {
protected:
    void SetUp() override
    {
        maps.set(QStringLiteral("Default"), fileiotest::paintedMap(30, 40, 5));
        target = dir.filePath(QStringLiteral("img_lmp.tiff"));
        FileIO::write_stack_image_file(target, maps.at(0).second, core::LabelColorTable(),
                                       records::tiffDescription(QStringLiteral("kept"), maps.keys()));
        original = fileiotest::readBytes(target);
        ASSERT_FALSE(original.isEmpty());
    }
    // Holds only while the target is the one file in the folder, so a test that adds files of its
    // own cannot use it. Hidden entries are listed too, since a temporary file may have a name
    // that starts with a dot.
    void expectOriginalWhole()
    {
        EXPECT_EQ(fileiotest::readBytes(target), original);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"img_lmp.tiff"}) << "left-over files";
    }
    // Catches FileIOError alone: an exception of another type escapes and fails the test, so a
    // caller also proves that the failure was reported as that type.
    template <class Write> std::string errorOf(Write write)
    {
        try {
            write();
        } catch (const host::FileIOError& e) {
            return e.what();
        }
        return "no error";
    }

    QTemporaryDir dir;
    core::LabelMapDict maps;
    QString target;
    QByteArray original;
};

TEST_F(AtomicWrites, BadDataNeverReplacesTheFile)
{
    // Three ways to be no label map: 16-bit samples, one dimension (1200 is 30 x 40, so only the
    // shape is wrong), and zero rows.
    const NdArray wide(core::DType::UInt16, {30, 40});
    const NdArray flat(core::DType::UInt8, {1200});
    const NdArray empty(core::DType::UInt8, {0, 40});
    for (const NdArray* data : {&wide, &flat, &empty}) {
        const std::string error = errorOf([&] {
            FileIO::write_stack_image_file(target, *data, core::LabelColorTable(), records::tiffDescription({}, {}));
        });
        EXPECT_NE(error.find("Cannot write label map TIFF file \"" + target.toStdString() + "\""), std::string::npos) << error;
        expectOriginalWhole();
    }
}

TEST_F(AtomicWrites, FailureMidWriteLeavesTheOldFile)
{
    const std::string error = errorOf([&] {
        // Data goes to the device before the throw, so there is partial output to discard. The
        // callback throws a plain runtime_error, which has to arrive as a FileIOError with its
        // text kept, or errorOf would not catch it.
        host::writeFileAtomically(target, QStringLiteral("label map TIFF"), [](QIODevice& device) {
            device.write(QByteArray(100000, 'x'));
            throw std::runtime_error("No space left on device");
        });
    });
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    expectOriginalWhole();
}

TEST_F(AtomicWrites, UnwritablePlacesGiveAClearError)
{
    const QString plainFile = dir.filePath(QStringLiteral("notes.txt"));
    fileiotest::writeBytes(plainFile, "keep me");
    struct Case {
        QString path;
        const char* reason;
    };
    // The first path treats a regular file as a folder; the last is a null string, for which no
    // folder can be looked up.
    const Case cases[] = {
        {plainFile + QStringLiteral("/img_lmp.vrk"), "does not exist"},
        {dir.filePath(QStringLiteral("missing/img_lmp.vrk")), "does not exist"},
        {dir.path(), "a folder of that name exists"},
        {QString(), "no file name given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::string error = errorOf([&] { FileIO::write_vrk_file(c.path, records::vrkRecord(maps, {}, QString())); });
        EXPECT_NE(error.find("Cannot write .vrk file"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // The file used as a folder in the first case must come through untouched.
    EXPECT_EQ(fileiotest::readBytes(plainFile), QByteArray("keep me"));
}

// A save makes a new file that keeps the old one's mode (and its owner, see below). Other hard
// links to the old file keep the old content: the README says so.
TEST_F(AtomicWrites, SaveKeepsTheModeOfTheFileItReplaces)
{
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = dir.filePath(QStringLiteral("linked.tiff"));
    // The second name shares the inode of the old file. If a save wrote into that inode, the link
    // would show the new content; it keeps the old bytes only when a new file takes over the name.
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    FileIO::write_stack_image_file(target, fileiotest::paintedMap(30, 40, 6), core::LabelColorTable(), records::tiffDescription({}, maps.keys()));
    struct stat saved {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &saved), 0);
    // The mask drops the file type bits of st_mode and keeps the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(saved.st_mode & 07777, 0640u);
    EXPECT_NE(fileiotest::readBytes(target), original);
    EXPECT_EQ(fileiotest::readBytes(link), original);
}

// Run as root (as a save may be), the new file goes to the owner of the file it replaces.
TEST_F(AtomicWrites, SaveOverAnotherUsersFileKeepsItsOwner)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const uid_t otherUser = 54321;
    const gid_t otherGroup = 54322;
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), otherUser, otherGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 02664), 0);  // chown cleared the set-group bit: set it again
    // The target's name ends in .tiff but gets a .vrk record, so the read-back below has to cope
    // with a suffix that does not match the content.
    FileIO::write_vrk_file(target, records::vrkRecord(maps, {}, QStringLiteral("saved by root")));
    struct stat saved {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &saved), 0);
    EXPECT_EQ(saved.st_uid, otherUser);
    EXPECT_EQ(saved.st_gid, otherGroup);
    EXPECT_EQ(saved.st_mode & 07777, 02664u);
    EXPECT_EQ(FileIO::read_label_map(target).notes, QStringLiteral("saved by root"));
}

// A FIFO (or a device) at the path is left as it is, and nothing waits on it: a save refuses it,
// saying what it is, and a read says it is no regular file. A folder is named as one.
TEST_F(AtomicWrites, PathsThatAreNoRegularFileAreRefusedWithoutWaiting)
{
    const QString fifo = dir.filePath(QStringLiteral("pipe_lmp.vrk"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    struct Case {
        QString path;
        const char* kind;
    };
    std::vector<Case> cases{{fifo, "a FIFO (named pipe)"}};
    const QString device = dir.filePath(QStringLiteral("device_lmp.vrk"));
    // Making a device node usually needs privileges; where mknod fails, only the FIFO case runs.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) cases.push_back({device, "a device"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string saving = errorOf([&] { FileIO::write_vrk_file(c.path, records::vrkRecord(maps, {}, QString())); });
        EXPECT_NE(saving.find(std::string(c.kind) + " of that name exists, not a regular file"), std::string::npos) << saving;
        // Still no regular file after the refused save, so nothing was renamed over the path.
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(c.path).constData(), &after), 0);
        EXPECT_FALSE(S_ISREG(after.st_mode));
        const std::string reading = errorOf([&] { FileIO::load_label_map_file(c.path); });
        EXPECT_NE(reading.find("it is not a regular file but " + std::string(c.kind)), std::string::npos) << reading;
        // The load_ functions throw the reason, while the read_ functions give an empty result for
        // the same path.
        EXPECT_FALSE(FileIO::read_label_map(c.path).maps.has_value());
        EXPECT_FALSE(FileIO::read_image_file(c.path).has_value());
    }
    const std::string folder = errorOf([&] { FileIO::load_image_file(dir.path()); });
    EXPECT_NE(folder.find("\": it is a folder"), std::string::npos) << folder;
}

}  // namespace

// Real failing writes: a child process whose file-size limit makes the kernel refuse the rest of
// the file (SIGXFSZ ignored, so write() fails with EFBIG), and a tmpfs too small for the new file.
namespace {

TEST(AtomicWritesOnAFullDisk, EveryFileSizeLimitLeavesTheOldFileOrTheWholeNewOne)
{
    QTemporaryDir dir;
    for (const char* suffix : {"tiff", "vrk", "json"}) {
        SCOPED_TRACE(suffix);
        const QString target = dir.filePath(QStringLiteral("img_lmp.%1").arg(QString::fromLatin1(suffix)));
        // Seed 2 is written first only to learn the bytes a complete save gives; seed 1 then
        // becomes the old file. The comparison relies on the child writing the same bytes for seed
        // 2.
        fileiotest::writeSeededLabelMapFile(target, 2);
        const QByteArray newBytes = fileiotest::readBytes(target);
        fileiotest::writeSeededLabelMapFile(target, 1);
        const QByteArray oldBytes = fileiotest::readBytes(target);
        ASSERT_NE(oldBytes, newBytes);

        const auto size = static_cast<rlim_t>(newBytes.size());
        std::vector<rlim_t> limits;
        // Coarse steps over the whole size: for 1000 bytes the step is 26, giving the 39 limits 0,
        // 26, ... 988.
        for (rlim_t limit = 0; limit < size; limit += size / 40 + 1) limits.push_back(limit);
        // Then byte by byte around the end, where a cut is easiest to miss: 980 to 1001 for 1000
        // bytes. rlim_t is unsigned, so size must be at least 20 or the start wraps round and the
        // loop adds nothing.
        for (rlim_t limit = size - 20; limit <= size + 1; ++limit) limits.push_back(limit);
        limits.push_back(size + 65536);
        int successes = 0, failures = 0;
        for (const rlim_t limit : limits) {
            SCOPED_TRACE(limit);
            const int status = fileiotest::runChild({"write", target.toLocal8Bit(), "2"}, limit).status;
            // Other codes mean the child did not get to report on its save, such as 127 when exec
            // failed or 128 plus a signal number.
            ASSERT_TRUE(status == 0 || status == 3) << "child ended with " << status;
            const QByteArray bytes = fileiotest::readBytes(target);
            if (status == 0) {
                ++successes;
                EXPECT_TRUE(bytes == newBytes) << "a reported success left " << bytes.size() << " of " << newBytes.size() << " bytes";
                // Puts the old bytes back, so that the next limit again starts from a file that
                // differs from the new one.
                fileiotest::writeBytes(target, oldBytes);
            } else {
                ++failures;
                EXPECT_TRUE(bytes == oldBytes) << "a failed write changed the old file";
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(target).fileName()});
        }
        // Both outcomes must occur, or the limits did not straddle the size the save needs and the
        // loop proved too little.
        EXPECT_GT(failures, 0);
        EXPECT_GT(successes, 0);
        // The folder is shared by the three suffixes, and the listing above allows only the
        // current target.
        QFile::remove(target);
    }
}

TEST(AtomicWritesOnAFullDisk, ASmallTmpfsNeverKeepsACutShortFile)
{
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    for (const int kib : {4, 8, 12, 16, 24, 32, 48, 64, 96, 128, 256, 1024}) {
        SCOPED_TRACE(kib);
        // The checks on the files happen in the child, so only its exit status is seen here; 77
        // skips the test.
        const int status = fileiotest::runChild({"tmpfs", mountPoint.toLocal8Bit(), QByteArray::number(kib)}).status;
        if (status == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
