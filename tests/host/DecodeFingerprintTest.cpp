// The fingerprint a TIFF decode takes strip by strip (or row of tiles by row of tiles) is the very
// value core::pixelFingerprint gives of the decoded array: label-map files on disk record it. Pages
// that a decode changes after filling them, and reads nobody asked a fingerprint of, note none.
#include "FileIOTestData.h"

#include "core/PixelFingerprint.h"
#include "host/fileio/FileIO.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace {

// One TIFF layout to write and read back. Bits selects the array type, an empty setup adds no
// tags, and tiled cases carry 0 rows per strip because strips do not apply to them.
struct DecodeCase {
    const char* name;
    int height, width, channels, bits;
    std::function<void(TIFF*)> setup;
    int rowsPerStrip;
    bool noted;   // whether the decode itself takes the fingerprint
};

// Repeatable random pixels: the same seed gives the same image. The channel dimension is added
// only above one channel, so grey images stay two-dimensional.
core::NdArray noise(int height, int width, int channels, int bits, int seed)
{
    const core::DType dtype = bits == 8 ? core::DType::UInt8 : bits == 16 ? core::DType::UInt16 : core::DType::Float32;
    core::NdArray::Shape shape{height, width};
    if (channels > 1) shape.push_back(channels);
    core::NdArray image(dtype, shape);
    cv::setRNGSeed(seed);
    // This matrix is a header over the array's own buffer, flattened to one row, so randu fills
    // the array in place. The upper bound is exclusive for integers: 8-bit values end at 254 and
    // 16-bit ones at 59999.
    cv::Mat flat(1, static_cast<int>(image.size()), bits == 8 ? CV_8U : bits == 16 ? CV_16U : CV_32F, image.data());
    cv::randu(flat, 0, bits == 8 ? 255 : 60000);
    return image;
}

}  // namespace

TEST(DecodeFingerprint, EqualsThePixelFingerprintOfTheDecodedArray)
{
    QTemporaryDir dir;
    // The side is captured by value, since the returned function runs after this call has ended.
    const auto tiles = [](int side) { return [side](TIFF* t) { TIFFSetField(t, TIFFTAG_TILEWIDTH, side); TIFFSetField(t, TIFFTAG_TILELENGTH, side); }; };
    const auto compression = [](int codec, int predictor) {
        return [codec, predictor](TIFF* t) {
            TIFFSetField(t, TIFFTAG_COMPRESSION, codec);
            if (predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
        };
    };
    // The sizes are chosen for uneven ends. 700 rows in strips of 64 leave a last strip of 60; 530
    // x 600 in tiles of 64 leaves 18 rows and 24 columns in the last ones. Of the two deflate
    // cases, only the one with a predictor is noted during the decode.
    const std::vector<DecodeCase> cases{
        {"16-bit strips across many blocks, the last one short", 700, 333, 1, 16, {}, 64, true},
        {"8-bit strips of one row", 37, 29, 1, 8, {}, 1, true},
        {"one strip of the whole page", 300, 500, 1, 16, {}, 300, true},
        {"RGB strips", 257, 300, 3, 8, {}, 7, true},
        {"32-bit float strips", 260, 270, 1, 32, {}, 16, true},
        {"LZW strips", 400, 410, 1, 16, compression(COMPRESSION_LZW, 0), 32, true},
        {"deflate strips with a predictor", 400, 410, 1, 16, compression(COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL), 32, true},
        {"16-bit tiles, the last row and column cut", 530, 600, 1, 16, tiles(64), 0, true},
        {"RGB tiles", 200, 130, 3, 8, tiles(32), 0, true},
        {"deflate strips inflated on all cores", 400, 410, 1, 16, compression(COMPRESSION_ADOBE_DEFLATE, 0), 32, false},
        {"white is zero: inverted after the decode", 90, 80, 1, 16,
         [](TIFF* t) { TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE); }, 8, false},
    };
    int seed = 0;
    for (const DecodeCase& c : cases) {
        // The counter names the file and also seeds its noise, so each case has its own pixels.
        // The first file is case1.tif, which is read again after the loop.
        const QString path = dir.filePath(QStringLiteral("case%1.tif").arg(++seed));
        fileiotest::writeTiff(path, noise(c.height, c.width, c.channels, c.bits, seed), c.bits,
                              c.bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT, c.setup, std::max(c.rowsPerStrip, 1));
        // Must exist before the load, because a decode takes a fingerprint only while one is being
        // asked for.
        const core::DecodeFingerprint read;
        const core::NdArray image = host::FileIO::load_image_file(path);
        EXPECT_EQ(read.noted(image).has_value(), c.noted) << c.name;
        // Holds for every case: where the decode noted nothing, the value must still equal the
        // fingerprint of the finished array.
        EXPECT_EQ(read.of(image), core::pixelFingerprint(image)) << c.name;
        EXPECT_EQ(read.noted(image.copy()), std::nullopt) << c.name << ": another buffer of the same pixels";
    }

    // Outside a read that asks for it, a decode takes no fingerprint.
    const core::NdArray image = host::FileIO::load_image_file(dir.filePath(QStringLiteral("case1.tif")));
    const core::DecodeFingerprint later;
    EXPECT_EQ(later.noted(image), std::nullopt);
}

TEST(DecodeFingerprint, TakenInPiecesEqualsTheWholeFingerprint)
{
    // The sizes are empty, a single byte, exactly 256 KiB, and 3 x 262144 + 17 = 786449 bytes,
    // which leaves a short remainder.
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{256} << 10, (std::size_t{256} << 10) * 3 + 17}) {
        core::NdArray array(core::DType::UInt8, {1, static_cast<std::int64_t>(bytes)});
        if (bytes > 0) cv::randu(cv::Mat(1, static_cast<int>(bytes), CV_8U, array.data()), 0, 255);
        {
            // A decode that fails half-way leaves its fingerprint unfinished: it ends without a wait.
            core::PixelFingerprinter unfinished(array);
            unfinished.filledTo(bytes / 2);
            // Half equals the whole only for the empty array; for one byte, 1 / 2 is 0 and the
            // fingerprint stays incomplete.
            EXPECT_EQ(unfinished.complete(), bytes / 2 == bytes);
        }
        core::PixelFingerprinter pieces(array);
        // The argument is the total filled so far, not the size of the new piece. For 262144 bytes
        // the calls are 0, 100003 and 200006, so the end is not reached until the call after the
        // loop. For the empty array the loop does not run, yet it must already be complete.
        for (std::size_t at = 0; at < bytes; at += 100'003) pieces.filledTo(at);
        EXPECT_EQ(pieces.complete(), bytes == 0);
        pieces.filledTo(bytes);
        ASSERT_TRUE(pieces.complete());
        EXPECT_EQ(pieces.value(), core::pixelFingerprint(array)) << bytes << " bytes";
    }
}
