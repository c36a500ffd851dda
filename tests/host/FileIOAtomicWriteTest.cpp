// A write that fails leaves the file that was there whole, and says why.

#include "FileIOChildProcess.h"
#include "FileIOTestData.h"

#include "host/AtomicFileWriter.h"
#include "host/FileIO.h"
#include "host/FileIORecords.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using core::NdArray;
using host::FileIO;
namespace records = host::records;

namespace {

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
    void expectOriginalWhole()
    {
        EXPECT_EQ(fileiotest::readBytes(target), original);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"img_lmp.tiff"}) << "left-over files";
    }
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
    EXPECT_EQ(fileiotest::readBytes(plainFile), QByteArray("keep me"));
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
        fileiotest::writeSeededLabelMapFile(target, 2);
        const QByteArray newBytes = fileiotest::readBytes(target);
        fileiotest::writeSeededLabelMapFile(target, 1);
        const QByteArray oldBytes = fileiotest::readBytes(target);
        ASSERT_NE(oldBytes, newBytes);

        const auto size = static_cast<rlim_t>(newBytes.size());
        std::vector<rlim_t> limits;
        for (rlim_t limit = 0; limit < size; limit += size / 40 + 1) limits.push_back(limit);
        for (rlim_t limit = size - 20; limit <= size + 1; ++limit) limits.push_back(limit);
        limits.push_back(size + 65536);
        int successes = 0, failures = 0;
        for (const rlim_t limit : limits) {
            SCOPED_TRACE(limit);
            const int status = fileiotest::runChild({"write", target.toLocal8Bit(), "2"}, limit).status;
            ASSERT_TRUE(status == 0 || status == 3) << "child ended with " << status;
            const QByteArray bytes = fileiotest::readBytes(target);
            if (status == 0) {
                ++successes;
                EXPECT_TRUE(bytes == newBytes) << "a reported success left " << bytes.size() << " of " << newBytes.size() << " bytes";
                fileiotest::writeBytes(target, oldBytes);
            } else {
                ++failures;
                EXPECT_TRUE(bytes == oldBytes) << "a failed write changed the old file";
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(target).fileName()});
        }
        EXPECT_GT(failures, 0);
        EXPECT_GT(successes, 0);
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
        const int status = fileiotest::runChild({"tmpfs", mountPoint.toLocal8Bit(), QByteArray::number(kib)}).status;
        if (status == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
