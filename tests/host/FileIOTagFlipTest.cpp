// Every single bit flipped in the directory of a float or 16-bit TIFF either refuses the file or
// reads the very samples it holds: a damaged tag never reads as other data. The one exception is a
// value of SampleFormat or Predictor turned into another valid value (float into signed integers,
// one predictor into another): that makes a sound file of other data, and nothing in it tells.

#include "FileIOTestData.h"

#include "host/fileio/FileIO.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using core::NdArray;
using host::FileIO;

NdArray samples(core::DType dtype, int height, int width)
{
    NdArray image(dtype, {height, width});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = (y * 37 + x * 11) % 200 - 60;
            if (dtype == core::DType::Float32) image.at<float>({y, x}) = static_cast<float>(v) * 0.37f;
            else image.at<std::int16_t>({y, x}) = static_cast<std::int16_t>(v * 97);
        }
    return image;
}

TEST(TagFlips, NoFlippedDirectoryBitReadsAsOtherData)
{
    QTemporaryDir dir;
    struct Case {
        core::DType dtype;
        int bits, format, compression, predictor;
    };
    const Case cases[] = {
        {core::DType::Float32, 32, SAMPLEFORMAT_IEEEFP, COMPRESSION_NONE, PREDICTOR_NONE},
        {core::DType::Float32, 32, SAMPLEFORMAT_IEEEFP, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_FLOATINGPOINT},
        {core::DType::Int16, 16, SAMPLEFORMAT_INT, COMPRESSION_NONE, PREDICTOR_NONE},
        {core::DType::Int16, 16, SAMPLEFORMAT_INT, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << ", compression " << c.compression);
        const NdArray image = samples(c.dtype, 12, 10);
        const QString good = dir.filePath(QStringLiteral("good.tif"));
        fileiotest::writeTiff(good, image, c.bits, c.format, [&](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
            if (c.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
        }, 4);
        const QByteArray bytes = fileiotest::readBytes(good);
        const auto ifd = static_cast<qsizetype>(qFromLittleEndian<std::uint32_t>(bytes.constData() + 4));
        const qsizetype entries = qFromLittleEndian<std::uint16_t>(bytes.constData() + ifd);
        const QString flipped = dir.filePath(QStringLiteral("flipped.tif"));
        int refused = 0, wrong = 0;
        for (qsizetype bit = (ifd + 2) * 8; bit < (ifd + 2 + 12 * entries) * 8; ++bit) {
            const qsizetype entry = (bit / 8 - ifd - 2) / 12, byte = (bit / 8 - ifd - 2) % 12;
            const std::uint16_t tag = qFromLittleEndian<std::uint16_t>(bytes.constData() + ifd + 2 + 12 * entry);
            if ((tag == TIFFTAG_SAMPLEFORMAT || tag == TIFFTAG_PREDICTOR) && byte >= 8) continue;
            fileiotest::writeBytes(flipped, fileiotest::withBitFlipped(bytes, bit));
            const auto [maps, notes] = FileIO::read_label_map(flipped);
            if (const auto shown = FileIO::read_image_file(flipped); shown && maps && !shown->equals(maps->at(0).second))
                ADD_FAILURE() << "tag " << tag << ", byte " << byte << ", bit " << bit % 8 << ": the image differs from the map";
            if (!maps) {
                ++refused;
                continue;
            }
            if (maps->size() != 1 || !maps->at(0).second.equals(image)) {
                ++wrong;
                ADD_FAILURE() << "tag " << tag << ", byte " << byte << " of its entry, bit " << bit % 8 << ": reads as other data";
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(refused, 0);
    }
}

}  // namespace
