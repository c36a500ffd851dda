// A save is a success only once it is on the disk, keeps who may read the file, and works for
// every name a file can have; what a killed save leaves is cleared by the next one.

#include "FileIOTestData.h"

#include "host/fileio/AtomicFileWriter.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

namespace {

using host::FileIO;
namespace records = host::records;

int syncCalls = 0;
int failingCall = 0;
// Refuses the `failingCall`-th sync (from 1) as a disk that lost the write-back.
int failingSync(int fd)
{
    if (++syncCalls == failingCall) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

class SaveDurability : public testing::Test {
protected:
    void SetUp() override
    {
        maps.set(QStringLiteral("Default"), fileiotest::paintedMap(20, 30, 1));
        target = dir.filePath(QStringLiteral("img_lmp.vrk"));
        save(QStringLiteral("old"));
        original = fileiotest::readBytes(target);
    }
    void TearDown() override { host::replaceSyncCall(nullptr); }
    void save(const QString& notes, const QString& path = {})
    {
        FileIO::write_vrk_file(path.isEmpty() ? target : path, records::vrkRecord(maps, {}, notes));
    }
    std::string saveError(const QString& notes)
    {
        try {
            save(notes);
        } catch (const host::FileIOError& e) {
            return e.what();
        }
        return "no error";
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QByteArray encoded() const { return QFile::encodeName(target); }

    QTemporaryDir dir;
    core::LabelMapDict maps;
    QString target;
    QByteArray original;
};

TEST_F(SaveDurability, ASyncTheDiskRefusesIsAFailedSave)
{
    syncCalls = 0;
    failingCall = 1;  // the new file's data
    host::replaceSyncCall(&failingSync);
    const std::string fileError = saveError(QStringLiteral("new"));
    EXPECT_NE(fileError.find("the disk did not take the data (Input/output error)"), std::string::npos) << fileError;
    EXPECT_EQ(fileiotest::readBytes(target), original);
    EXPECT_EQ(files(), QStringList{"img_lmp.vrk"});

    syncCalls = 0;
    failingCall = 2;  // the folder, after the rename
    const std::string folderError = saveError(QStringLiteral("new"));
    EXPECT_NE(folderError.find("the new file is in place, but the disk did not confirm its folder"), std::string::npos) << folderError;
    EXPECT_EQ(FileIO::read_label_map(target).notes, QStringLiteral("new"));
    EXPECT_EQ(files(), QStringList{"img_lmp.vrk"});
}

// A file shared by ACL with one more user: after a save that user may still read it, and the
// owning group gains nothing. A user attribute stays too.
TEST_F(SaveDurability, TheAccessAclAndUserAttributesSurviveASave)
{
    auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        QByteArray bytes(8, '\0');
        qToLittleEndian(tag, bytes.data());
        qToLittleEndian(perm, bytes.data() + 2);
        qToLittleEndian(id, bytes.data() + 4);
        return bytes;
    };
    QByteArray acl(4, '\0');
    qToLittleEndian<std::uint32_t>(2, acl.data());
    acl += entry(0x01, 6, ~0u) + entry(0x02, 6, ::getuid() + 4242) + entry(0x04, 4, ~0u) + entry(0x10, 6, ~0u) + entry(0x20, 0, ~0u);
    if (::setxattr(encoded().constData(), "system.posix_acl_access", acl.constData(), static_cast<size_t>(acl.size()), 0) != 0)
        GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
    const QByteArray comment("reviewed");
    ASSERT_EQ(::setxattr(encoded().constData(), "user.comment", comment.constData(), static_cast<size_t>(comment.size()), 0), 0);

    save(QStringLiteral("new"));
    EXPECT_EQ(FileIO::read_label_map(target).notes, QStringLiteral("new"));
    char kept[256] = {};
    const ssize_t aclSize = ::getxattr(encoded().constData(), "system.posix_acl_access", kept, sizeof kept);
    ASSERT_GT(aclSize, 0) << "the ACL is gone";
    EXPECT_EQ(QByteArray(kept, static_cast<qsizetype>(aclSize)), acl);
    struct stat saved {};
    ASSERT_EQ(::stat(encoded().constData(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 0777, 0660u) << "the group bits show the ACL's mask, as before the save";
    const ssize_t commentSize = ::getxattr(encoded().constData(), "user.comment", kept, sizeof kept);
    EXPECT_EQ(QByteArray(kept, static_cast<qsizetype>(std::max<ssize_t>(commentSize, 0))), comment);
}

// A name of the longest length saves again and again; a longer one is refused in words.
TEST_F(SaveDurability, NamesUpToTheLimitSaveRepeatedly)
{
    const QString longest = dir.filePath(QString(251, QLatin1Char('n')) + QStringLiteral(".vrk"));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NO_THROW(save(QStringLiteral("save %1").arg(k), longest));
        EXPECT_EQ(FileIO::read_label_map(longest).notes, QStringLiteral("save %1").arg(k));
    }
    try {
        save(QStringLiteral("x"), dir.filePath(QString(252, QLatin1Char('n')) + QStringLiteral(".vrk")));
        ADD_FAILURE() << "no error";
    } catch (const host::FileIOError& e) {
        EXPECT_NE(std::string(e.what()).find("the file name is too long (256 bytes, at most 255)"), std::string::npos) << e.what();
    }
}

// A temporary file of this file's that no save holds, left by a save killed before its rename, is
// removed by the next save; one that a save is writing now, or just made, is left to it.
TEST_F(SaveDurability, StaleTemporariesOfTheFileAreClearedByItsNextSave)
{
    const QString prefix = dir.filePath(host::temporaryNamePrefix(target));
    const QString stale = prefix + QStringLiteral("a1b2c3"), held = prefix + QStringLiteral("d4e5f6"),
                  fresh = prefix + QStringLiteral("g7h8i9"), other = dir.filePath(QStringLiteral(".other-file-tmp"));
    for (const QString& file : {stale, held, fresh, other}) fileiotest::writeBytes(file, QByteArray(1000, 'x'));
    const utimbuf old{::time(nullptr) - 3600, ::time(nullptr) - 3600};
    for (const QString& file : {stale, held, other}) ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &old), 0);
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    save(QStringLiteral("new"));
    ::close(holder);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(FileIO::read_label_map(target).notes, QStringLiteral("new"));
}

// The writer refuses a stack that the reader would refuse, before it writes anything.
TEST_F(SaveDurability, AStackTheReaderWouldRefuseIsNotWritten)
{
    const QString tiff = dir.filePath(QStringLiteral("img_lmp.tiff"));
    fileiotest::writeLabelMapFile(tiff, maps, QStringLiteral("old"));
    const QByteArray before = fileiotest::readBytes(tiff);
    const core::NdArray tooMany(core::DType::UInt8, {65537, 1, 1});
    try {
        FileIO::write_stack_image_file(tiff, tooMany, core::LabelColorTable(), core::Value());
        ADD_FAILURE() << "no error";
    } catch (const host::FileIOError& e) {
        EXPECT_NE(std::string(e.what()).find("a label-map TIFF holds at most 65536 maps, not 65537"), std::string::npos) << e.what();
    }
    EXPECT_EQ(fileiotest::readBytes(tiff), before);
}

}  // namespace
