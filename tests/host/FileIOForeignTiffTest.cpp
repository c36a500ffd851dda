// TIFF files that other programs write: stacks of thousands of unnamed frames, masks of one bit,
// deflate with a predictor or in tiles, a page of another codec appended to our own file. Each reads
// as the program that wrote it reads it back, and damage that would change its pixels is refused.

#include "FileIOTestData.h"

#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using core::NdArray;
using host::FileIO;
using testing::HasSubstr;
namespace records = host::records;

namespace {

class ForeignTiffs : public testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// A 16-bit ramp with some texture, so that a predictor changes what deflate stores.
NdArray ramp16(int height, int width)
{
    NdArray image(core::DType::UInt16, {height, width});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.at<std::uint16_t>({y, x}) = static_cast<std::uint16_t>(100 + 7 * x + 300 * y + (x * y) % 5);
    return image;
}

// The data ranges (offset, bytes) of the strips or tiles of page 0.
std::vector<std::pair<qsizetype, qsizetype>> blockRanges(const QString& file)
{
    TIFF* tif = TIFFOpen(file.toUtf8().constData(), "r");
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    const std::uint32_t blocks = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (std::uint32_t k = 0; k < blocks; ++k)
        ranges.emplace_back(static_cast<qsizetype>(TIFFGetStrileOffset(tif, k)), static_cast<qsizetype>(TIFFGetStrileByteCount(tif, k)));
    TIFFClose(tif);
    return ranges;
}

// Other programs write a shape, not names, into the description of a stack of frames.
TEST_F(ForeignTiffs, StackOfThousandsOfUnnamedFramesGivesEveryFrameItsOwnName)
{
    const int frames = 3000;
    TIFF* tif = TIFFOpen(path(QStringLiteral("frames.tif")).toUtf8().constData(), "w");
    std::vector<std::uint8_t> frame(8 * 8);
    for (int k = 0; k < frames; ++k) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        if (k == 0) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "{\"shape\": [3000, 8, 8]}");
        std::fill(frame.begin(), frame.end(), static_cast<std::uint8_t>(k % 251));
        TIFFWriteEncodedStrip(tif, 0, frame.data(), static_cast<tmsize_t>(frame.size()));
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);

    const auto [maps, notes] = FileIO::read_label_map(path(QStringLiteral("frames.tif")));
    ASSERT_TRUE(maps.has_value());
    ASSERT_EQ(maps->size(), std::size_t{frames});
    EXPECT_EQ(maps->at(0).first, QStringLiteral("Default"));
    EXPECT_EQ(maps->at(1).first, QStringLiteral("Default_1"));
    EXPECT_EQ(maps->at(frames - 1).first, QStringLiteral("Default_2999"));
    EXPECT_EQ(maps->at(frames - 1).second.at<std::uint8_t>({7, 7}), (frames - 1) % 251);
    EXPECT_EQ(notes, QString());
}

// libtiff inflates a deflate block only until its rows are full and never reads the checksum at its
// end: every flipped bit of every block's Adler-32 must refuse the file, whatever the layout.
TEST_F(ForeignTiffs, FlippedChecksumIsRefusedWithAPredictorAndInTiles)
{
    struct Layout {
        const char* file;
        int predictor;
        bool tiled;
    };
    const Layout layouts[] = {{"strips-predictor.tif", PREDICTOR_HORIZONTAL, false},
                              {"tiles.tif", PREDICTOR_NONE, true},
                              {"tiles-predictor.tif", PREDICTOR_HORIZONTAL, true}};
    const NdArray image = ramp16(24, 40);
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.file);
        const QString file = path(QString::fromLatin1(layout.file));
        fileiotest::writeTiff(file, image, 16, SAMPLEFORMAT_UINT, [&](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            TIFFSetField(tif, TIFFTAG_PREDICTOR, layout.predictor);
            if (layout.tiled) {
                TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
                TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
            }
        }, 8);
        const auto [maps, notes] = FileIO::read_label_map(file);
        ASSERT_TRUE(maps.has_value());
        EXPECT_TRUE(maps->at(0).second.equals(image));
        const auto image16 = FileIO::read_image_file(file);
        ASSERT_TRUE(image16.has_value());
        EXPECT_TRUE(image16->equals(image));

        const QByteArray good = fileiotest::readBytes(file);
        for (const auto& [offset, bytes] : blockRanges(file))
            for (qsizetype bit = (offset + bytes - 4) * 8; bit < (offset + bytes) * 8; ++bit) {
                fileiotest::writeBytes(path(QStringLiteral("flipped.tif")), fileiotest::withBitFlipped(good, bit));
                EXPECT_THAT(fileiotest::labelMapRefusal(path(QStringLiteral("flipped.tif"))), HasSubstr("compressed data is damaged"))
                    << "bit " << bit;
                EXPECT_FALSE(FileIO::read_image_file(path(QStringLiteral("flipped.tif"))).has_value()) << "bit " << bit;
            }
    }
}

// A flipped bit anywhere in the entry of a tag that decides how the samples decode: libtiff drops
// the entry, or reads it as another tag, and decodes with the default in its place. Every flip is
// refused or reads the true pixels.
TEST_F(ForeignTiffs, DamagedDecodingTagIsRefused)
{
    const NdArray image = ramp16(24, 32);
    const QString file = path(QStringLiteral("good.tif"));
    fileiotest::writeTiff(file, image, 16, SAMPLEFORMAT_UINT, [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }, 8);
    const QByteArray good = fileiotest::readBytes(file);
    for (const std::uint16_t tag : {TIFFTAG_PREDICTOR, TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLEFORMAT, TIFFTAG_PHOTOMETRIC,
                                    TIFFTAG_COMPRESSION, TIFFTAG_SAMPLESPERPIXEL}) {
        SCOPED_TRACE(tag);
        const qsizetype entry = fileiotest::tiffEntryOffset(good, 0, tag);
        ASSERT_GE(entry, 0);
        int refused = 0;
        for (qsizetype bit = entry * 8; bit < (entry + 12) * 8; ++bit) {
            SCOPED_TRACE(bit - entry * 8);
            const QString flipped = path(QStringLiteral("flipped.tif"));
            fileiotest::writeBytes(flipped, fileiotest::withBitFlipped(good, bit));
            const auto [maps, notes] = FileIO::read_label_map(flipped);
            if (!maps) ++refused;
            else EXPECT_TRUE(maps->size() == 1 && maps->at(0).second.equals(image));
            // A photometric value turned into the other grey (0 is white) makes a valid page that
            // shows inverted; its labels are the same.
            const bool otherGrey = tag == TIFFTAG_PHOTOMETRIC && bit == (entry + 8) * 8;
            if (const auto shown = FileIO::read_image_file(flipped); shown && !otherGrey) EXPECT_TRUE(shown->equals(image));
        }
        EXPECT_GT(refused, 48);
    }
}

// Another program appends a page of its own codec (uncompressed) to our deflate file: each page
// draws on the file by its own codec's ratio. The appended page gets a name of its own.
TEST_F(ForeignTiffs, PageOfAnotherCodecAppendedToOurFileIsRead)
{
    core::LabelMapDict maps;
    maps.set(QStringLiteral("vessels"), fileiotest::paintedMap(1536, 1536, 1));
    maps.set(QStringLiteral("disc"), fileiotest::paintedMap(1536, 1536, 2));
    const QString file = path(QStringLiteral("a_lmp.tiff"));
    fileiotest::writeLabelMapFile(file, maps, QStringLiteral("Good@sharp"));
    const NdArray appended = fileiotest::paintedMap(1536, 1536, 3);
    TIFF* tif = TIFFOpen(file.toUtf8().constData(), "a");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1536);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1536);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1536);
    TIFFWriteEncodedStrip(tif, 0, const_cast<void*>(appended.data()), static_cast<tmsize_t>(appended.nbytes()));
    TIFFClose(tif);

    const auto [read, notes] = FileIO::read_label_map(file);
    ASSERT_TRUE(read.has_value()) << fileiotest::labelMapRefusal(file);
    EXPECT_EQ(read->keys(), (QStringList{"vessels", "disc", "Default"}));
    EXPECT_TRUE(read->at(0).second.equals(maps.at(0).second));
    EXPECT_TRUE(read->at(2).second.equals(appended));
    EXPECT_EQ(notes, QStringLiteral("Good@sharp"));
}

// A mask of one bit per pixel reads as the values it stores, as the program that wrote it reads it
// back (one that writes masks with 0 as white among them); shown as an image, it follows its
// photometric interpretation.
TEST_F(ForeignTiffs, OneBitMaskReadsAsItsStoredValues)
{
    const int width = 21, height = 6, rowBytes = (width + 7) / 8;
    NdArray mask(core::DType::UInt8, {height, width});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) mask.at<std::uint8_t>({y, x}) = (x > y && x < 3 * y + 4) ? 1 : 0;
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(rowBytes * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (mask.at<std::uint8_t>({y, x})) packed[static_cast<std::size_t>(y * rowBytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));

    for (const int photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
        for (const int compression : {COMPRESSION_NONE, COMPRESSION_PACKBITS}) {
            SCOPED_TRACE(testing::Message() << "photometric " << photometric << ", compression " << compression);
            const QString file = path(QStringLiteral("mask.tif"));
            TIFF* tif = TIFFOpen(file.toUtf8().constData(), "w");
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
            TIFFWriteEncodedStrip(tif, 0, packed.data(), 4 * rowBytes);
            TIFFWriteEncodedStrip(tif, 1, packed.data() + 4 * rowBytes, 2 * rowBytes);
            TIFFClose(tif);

            const auto [maps, notes] = FileIO::read_label_map(file);
            ASSERT_TRUE(maps.has_value());
            EXPECT_TRUE(maps->at(0).second.equals(mask));
            const auto shown = FileIO::read_image_file(file);
            ASSERT_TRUE(shown.has_value());
            const int white = photometric == PHOTOMETRIC_MINISWHITE ? 0 : 1;
            EXPECT_EQ(shown->at<std::uint8_t>({5, 10}), mask.at<std::uint8_t>({5, 10}) == white ? 255 : 0);
            EXPECT_EQ(shown->at<std::uint8_t>({0, 0}), mask.at<std::uint8_t>({0, 0}) == white ? 255 : 0);
        }
    }
}

// A 1-bit mask in tiles 12 pixels wide (the standard wants multiples of 16; libtiff only warns):
// every other tile starts in the middle of a byte, and is placed bit by bit.
TEST_F(ForeignTiffs, OneBitTilesThatDoNotStartOnAByteArePlacedBitByBit)
{
    const int width = 30, height = 3, tileWidth = 12, tiles = 3, tileRowBytes = 2;
    NdArray mask(core::DType::UInt8, {height, width});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) mask.at<std::uint8_t>({y, x}) = ((x * 7 + y * 3) % 5) < 2 ? 1 : 0;
    QByteArray data;
    for (int t = 0; t < tiles; ++t)
        for (int y = 0; y < height; ++y) {
            QByteArray row(tileRowBytes, '\0');
            for (int i = 0; i < tileWidth && t * tileWidth + i < width; ++i)
                if (mask.at<std::uint8_t>({y, t * tileWidth + i})) row[i / 8] = static_cast<char>(row[i / 8] | (0x80 >> (i % 8)));
            data += row;
        }
    struct Entry { std::uint16_t tag, type; std::uint32_t count, value; };
    const std::uint32_t ifd = 8, entries = 10, arrays = ifd + 2 + 12 * entries + 4, dataStart = arrays + 8 * tiles;
    const Entry table[] = {{256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 1, 1}, {259, 3, 1, 1}, {262, 3, 1, 1},
                           {277, 3, 1, 1}, {322, 3, 1, tileWidth}, {323, 3, 1, height}, {324, 4, tiles, arrays},
                           {325, 4, tiles, arrays + 4 * tiles}};
    QByteArray bytes("II*\0", 4);
    bytes.append(4, '\0');
    qToLittleEndian<std::uint32_t>(ifd, bytes.data() + 4);
    char buffer[12];
    qToLittleEndian<std::uint16_t>(entries, buffer);
    bytes.append(buffer, 2);
    for (const Entry& e : table) {
        qToLittleEndian(e.tag, buffer);
        qToLittleEndian(e.type, buffer + 2);
        qToLittleEndian(e.count, buffer + 4);
        if (e.type == 3) qToLittleEndian<std::uint32_t>(e.value & 0xffff, buffer + 8);
        else qToLittleEndian(e.value, buffer + 8);
        bytes.append(buffer, 12);
    }
    bytes.append(4, '\0');
    for (int t = 0; t < tiles; ++t) bytes += QByteArray(4, '\0'), qToLittleEndian<std::uint32_t>(dataStart + t * tileRowBytes * height, bytes.data() + arrays + 4 * t);
    for (int t = 0; t < tiles; ++t) bytes += QByteArray(4, '\0'), qToLittleEndian<std::uint32_t>(tileRowBytes * height, bytes.data() + arrays + 4 * tiles + 4 * t);
    bytes += data;
    const QString file = path(QStringLiteral("tiles.tif"));
    fileiotest::writeBytes(file, bytes);
    const auto [maps, notes] = FileIO::read_label_map(file);
    ASSERT_TRUE(maps.has_value()) << fileiotest::labelMapRefusal(file);
    EXPECT_TRUE(maps->at(0).second.equals(mask));
}

// A strip page whose height was lowered (a flipped bit in ImageLength) holds more strips than its
// size needs: refused, not read cut off.
TEST_F(ForeignTiffs, StripPageWithMoreStripsThanItsSizeNeedsIsRefused)
{
    const NdArray map = fileiotest::paintedMap(16, 8, 2);
    const QString file = path(QStringLiteral("strips.tif"));
    fileiotest::writeTiff(file, map, 8, SAMPLEFORMAT_UINT, {}, 4);
    QByteArray bytes = fileiotest::readBytes(file);
    const qsizetype length = fileiotest::tiffEntryOffset(bytes, 0, TIFFTAG_IMAGELENGTH);
    ASSERT_GE(length, 0);
    ASSERT_EQ(bytes[length + 8], 16);
    bytes[length + 8] = 8;  // the bit of 16 gone: half the rows
    fileiotest::writeBytes(file, bytes);
    EXPECT_NE(fileiotest::labelMapRefusal(file).find("a TIFF page holds 4 strips, more than its 8 x 8 pixels need (2)"), std::string::npos)
        << fileiotest::labelMapRefusal(file);
    EXPECT_FALSE(FileIO::read_image_file(file).has_value());
}

}  // namespace
