// A write that fails leaves the file that was there whole, and says why.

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
