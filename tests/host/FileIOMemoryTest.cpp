// What reading and writing label maps costs in memory, measured as the peak of a child process
// around one call: about the data itself, not a multiple of it (a JSON text is read in pieces,
// and its nested-list map costs a byte a value).

#include "FileIOChildProcess.h"
#include "FileIOTestData.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// AddressSanitizer keeps freed memory in quarantine: peaks say nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeaksMeanSomething = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPeaksMeanSomething = false;
#else
constexpr bool kPeaksMeanSomething = true;
#endif
#else
constexpr bool kPeaksMeanSomething = true;
#endif

// Peak memory (bytes) that the child added during its call.
qint64 addedPeak(const fileiotest::ChildResult& result)
{
    const QList<QByteArray> figures = result.output.trimmed().split(' ');
    if (result.status != 0 || figures.size() != 2) return -1;
    return (figures[1].toLongLong() - figures[0].toLongLong()) * 1024;
}

TEST(FileIOMemory, NestedListMapCostsAboutItsTextNotATreeOfValues)
{
    if (!kPeaksMeanSomething) GTEST_SKIP() << "memory peaks are not measured under AddressSanitizer";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("n_ungradable.json"));
    const int height = 2048, width = 4096;
    QByteArray row = "[" + QByteArray("0,").repeated(width - 1) + "1]";
    QByteArray text = "{\"maps\": {\"Default\": [" + (row + ",").repeated(height - 1) + row + "]}}";
    fileiotest::writeBytes(file, text);

    const fileiotest::ChildResult result = fileiotest::runChild({"peak-read", file.toLocal8Bit()});
    const qint64 added = addedPeak(result);
    ASSERT_GE(added, 0) << result.status << " " << result.output.toStdString();
    EXPECT_LT(added, 2 * text.size()) << "reading a " << text.size() << "-byte file took " << added << " bytes";
}

// Numbers under a key that no label-map reader looks at are parsed and checked, but not kept: a
// 40 MB file of them costs about nothing beside its one small map, in JSON as in a ".vrk" header.
TEST(FileIOMemory, NumbersBesideTheMapsCostNothing)
{
    if (!kPeaksMeanSomething) GTEST_SKIP() << "memory peaks are not measured under AddressSanitizer";
    QTemporaryDir dir;
    const QByteArray numbers = "[" + QByteArray("0,1,").repeated(10'000'000) + "2]";
    core::LabelMapDict maps;
    maps.set(QStringLiteral("Default"), fileiotest::paintedMap(64, 64, 1));
    const QString json = dir.filePath(QStringLiteral("n_ungradable.json")), vrk = dir.filePath(QStringLiteral("n_lmp.vrk"));
    host::FileIO::write_json_file(json, host::records::jsonRecord(maps, QStringLiteral("@@")));
    fileiotest::writeBytes(json, fileiotest::readBytes(json).replace("\"@@\"", "\"\", \"measurements\": " + numbers));
    host::FileIO::write_vrk_file(vrk, host::records::vrkRecord(maps, {}, QStringLiteral("@@")));
    fileiotest::writeBytes(vrk, fileiotest::vrkWithHeader(fileiotest::readBytes(vrk), [&](QByteArray header) {
        return header.replace("\"@@\"", "\"\",\"measurements\":" + numbers);
    }));

    for (const QString& file : {json, vrk}) {
        SCOPED_TRACE(file.toStdString());
        const fileiotest::ChildResult result = fileiotest::runChild({"peak-read", file.toLocal8Bit()});
        const qint64 added = addedPeak(result);
        ASSERT_GE(added, 0) << result.status << " " << result.output.toStdString();
        EXPECT_LT(added, qint64{16} << 20) << "reading a " << numbers.size() << "-byte list beside one map took " << added << " bytes";
    }
}

TEST(FileIOMemory, TiffWriterStreamsItsStrips)
{
    if (!kPeaksMeanSomething) GTEST_SKIP() << "memory peaks are not measured under AddressSanitizer";
    QTemporaryDir dir;
    const int maps = 16, side = 4096;
    const fileiotest::ChildResult result = fileiotest::runChild(
        {"peak-write-stack", dir.filePath(QStringLiteral("s_lmp.tiff")).toLocal8Bit(), QByteArray::number(maps), QByteArray::number(side)});
    const qint64 added = addedPeak(result);
    ASSERT_GE(added, 0) << result.status << " " << result.output.toStdString();
    const qint64 raw = qint64{maps} * side * side;
    EXPECT_LT(added, raw / 8) << "writing " << raw << " bytes of maps took " << added << " bytes more";
}

}  // namespace
