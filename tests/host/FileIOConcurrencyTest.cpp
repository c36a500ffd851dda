// The loader thread reads while the GUI thread reads and writes: each call is on its own.

#include "FileIOTestData.h"

#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using core::NdArray;
using host::FileIO;
namespace records = host::records;

// Runs two readers at once, one of which also writes, and counts each result that differs from
// what was stored. The files are made before the threads start, with different names, shapes and
// notes, so that data leaking from one call into another shows up as a mismatch. One thread reads
// a TIFF stack and a PNG; the other reads a .vrk file and saves and rereads small JSON files. Both
// share only the read-only maps, the folder and an atomic counter.
TEST(FileIOConcurrency, TwoThreadsReadingAndWritingDifferentFilesGetTheirOwnResults)
{
    QTemporaryDir dir;
    core::LabelMapDict mapsA, mapsB;
    mapsA.set(QStringLiteral("a0"), fileiotest::paintedMap(300, 200, 1));
    mapsA.set(QStringLiteral("a1"), fileiotest::paintedMap(300, 200, 2));
    mapsB.set(QStringLiteral("b0"), fileiotest::paintedMap(150, 250, 3));
    const QString tiffPath = dir.filePath(QStringLiteral("a_lmp.tiff"));
    const QString vrkPath = dir.filePath(QStringLiteral("b_lmp.vrk"));
    const QString pngPath = dir.filePath(QStringLiteral("b.png"));
    NdArray stackA(core::DType::UInt8, {2, 300, 200});
    std::memcpy(stackA.data(), mapsA.at(0).second.data(), 60000);
    // Each plane is 300 x 200 = 60000 bytes, so the second map starts at byte 60000.
    std::memcpy(static_cast<std::uint8_t*>(stackA.data()) + 60000, mapsA.at(1).second.data(), 60000);
    FileIO::write_stack_image_file(tiffPath, stackA, core::LabelColorTable(), records::tiffDescription("A", mapsA.keys()));
    FileIO::write_vrk_file(vrkPath, records::vrkRecord(mapsB, {}, QStringLiteral("B")));
    QImage png(250, 150, QImage::Format_Grayscale16);
    // Each pixel is x * 200 + y, at most 249 * 200 + 149 = 49949, which fits 16 bits; the loader
    // checks that last corner.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 250; ++x) reinterpret_cast<quint16*>(png.scanLine(y))[x] = static_cast<quint16>(x * 200 + y);
    ASSERT_TRUE(png.save(pngPath));

    std::atomic<int> wrong{0};
    auto loader = [&] {
        for (int i = 0; i < 25; ++i) {
            const auto [maps, notes] = FileIO::read_label_map(tiffPath);
            if (!maps || maps->keys() != mapsA.keys() || !maps->at(1).second.equals(mapsA.at(1).second) || notes != "A") ++wrong;
            const auto image = FileIO::read_image_file(pngPath);
            if (!image || image->dtype() != core::DType::UInt16 || image->at<std::uint16_t>({149, 249}) != 249 * 200 + 149) ++wrong;
        }
    };
    auto gui = [&] {
        for (int i = 0; i < 25; ++i) {
            const auto [maps, notes] = FileIO::read_label_map(vrkPath, QStringLiteral("Tessary"));
            if (!maps || maps->keys() != mapsB.keys() || !maps->at(0).second.equals(mapsB.at(0).second) || notes != "B") ++wrong;
            // Three names are used in turn, so from the fourth round on a save replaces an older
            // file, and a stale read would return the notes of i - 3.
            const QString own = dir.filePath(QStringLiteral("gui%1.json").arg(i % 3));
            FileIO::write_json_file(own, records::jsonRecord(mapsB, QString::number(i)));
            if (FileIO::read_label_map(own).notes != QString::number(i)) ++wrong;
        }
    };
    std::thread other(loader);
    gui();
    // Joining comes before the count is read and before the locals that the lambda holds by
    // reference go away.
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}
