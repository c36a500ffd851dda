// Images of every accepted form come back with their shape, element type and values.

#include "FileIOTestData.h"

#include "host/fileio/FileIO.h"

#include "core/LogCapture.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <malloc.h>

#include <gtest/gtest.h>

using core::DType;
using core::NdArray;
using host::FileIO;

namespace {

// Checks the image reader by round trips: the tests write files into a temporary directory with
// Qt, libtiff or hand-built bytes, read them back through FileIO and compare shape, element type
// and pixels with what went in. The fixture owns the directory and removes it at its end, so tests
// do not see each other's files. Refusals are checked in two ways: read_image_file gives an empty
// optional, load_image_file throws FileIOError. Arrays are indexed row, column, channel while Qt
// takes x before y, so the same pixel is (4, 5) in Qt and {5, 4} in an array.
class ImageFiles : public testing::Test {
protected:
    // Only joins the names: the file need not exist, so this also serves for paths that are meant
    // to be missing.
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// A 6 x 5 image whose pixels all differ, in the given Qt format.
QImage gradient(QImage::Format format)
{
    // QImage takes width before height, so this becomes shape {6, 5}; unequal sides make swapped
    // axes show.
    QImage image(5, 6, format);
    // No channel wraps at 16 bits: the largest red is 4 * 13000 + 5 * 17 = 52085. Alpha falls from
    // 65535 to 65335 across the columns, so it is not simply opaque.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixelColor(x, y, QColor::fromRgba64(static_cast<quint16>(x * 13000 + y * 17), static_cast<quint16>(y * 9000),
                                                         static_cast<quint16>(x * 1000 + 7), static_cast<quint16>(65535 - x * 50)));
    return image;
}

TEST_F(ImageFiles, QtFormatsGiveShapeAndElementType)
{
    struct Case {
        const char* file;
        QImage::Format format;
        NdArray::Shape shape;
        DType dtype;
    };
    // Grey gives two dimensions and colour a third. RGB32 and RGBX64 carry a fourth channel that
    // is only filler, so they must come back with three channels; the two formats with real alpha
    // give four.
    const Case cases[] = {
        {"grey8.png", QImage::Format_Grayscale8, {6, 5}, DType::UInt8},
        {"grey16.png", QImage::Format_Grayscale16, {6, 5}, DType::UInt16},
        {"rgb8.png", QImage::Format_RGB32, {6, 5, 3}, DType::UInt8},
        {"rgba8.png", QImage::Format_ARGB32, {6, 5, 4}, DType::UInt8},
        {"rgb16.png", QImage::Format_RGBX64, {6, 5, 3}, DType::UInt16},
        {"rgba16.png", QImage::Format_RGBA64, {6, 5, 4}, DType::UInt16},
        {"rgb.jpg", QImage::Format_RGB32, {6, 5, 3}, DType::UInt8},
        {"grey.jpeg", QImage::Format_Grayscale8, {6, 5}, DType::UInt8},
        {"rgb.bmp", QImage::Format_RGB32, {6, 5, 3}, DType::UInt8},
        {"rgb.webp", QImage::Format_RGB32, {6, 5, 3}, DType::UInt8},
        {"UPPER.PNG", QImage::Format_RGB32, {6, 5, 3}, DType::UInt8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QImage image = gradient(c.format);
        QImageWriter writer(path(c.file));
        // JPEG is lossy even at this quality, so values are compared further down for 16-bit PNG
        // files only.
        writer.setQuality(100);
        // The writer picks its format from the suffix. If Qt has no plugin for one, such as WebP,
        // the test stops here with the writer's own text and not later as a reader error.
        ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        const auto array = FileIO::read_image_file(path(c.file));
        ASSERT_TRUE(array.has_value());
        EXPECT_EQ(array->shape(), c.shape);
        EXPECT_EQ(array->dtype(), c.dtype);
        if (QByteArray(c.file).endsWith(".png") && c.dtype == DType::UInt16 && c.shape.size() == 3) {
            // 16 bits survive, channel order R, G, B.
            const QRgba64 px = image.pixelColor(4, 5).rgba64();
            // Red is 52085 here and blue 4007, so swapped channels fail. Neither is a multiple of
            // 257, so a value that had passed through 8 bits would fail too.
            EXPECT_EQ(array->at<std::uint16_t>({5, 4, 0}), px.red());
            EXPECT_EQ(array->at<std::uint16_t>({5, 4, 2}), px.blue());
        }
    }
    // The loop compares values for three-dimensional shapes only, so 16-bit grey is checked here.
    // The optional can be used unchecked because the loop has already asserted that this file
    // reads.
    const auto grey16 = FileIO::read_image_file(path(QStringLiteral("grey16.png")));
    EXPECT_EQ(grey16->at<std::uint16_t>({5, 4}), gradient(QImage::Format_Grayscale16).pixelColor(4, 5).rgba64().red());
}

TEST_F(ImageFiles, IndexedImagesGiveColoursForDisplayAndIndicesAsLabelMaps)
{
    QImage indexed(4, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)});
    // A new QImage holds uninitialised pixels; without this the pixels not set below would have
    // random indices.
    indexed.fill(0);
    // On an indexed image setPixel takes a palette index, not a colour.
    indexed.setPixel(1, 1, 1);
    indexed.setPixel(2, 2, 2);
    for (const char* file : {"pal.png", "pal.bmp"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(indexed.save(path(file)));
        const auto image = FileIO::read_image_file(path(file));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->shape(), (NdArray::Shape{3, 4, 3}));
        // Index 1 is red and index 2 is blue, so the two checks look at channel 0 and channel 2.
        EXPECT_EQ(image->at<std::uint8_t>({1, 1, 0}), 255);
        EXPECT_EQ(image->at<std::uint8_t>({2, 2, 2}), 255);

        // The same file read as a label map must keep the palette indices 1 and 2 and ignore the
        // colours they stand for.
        const auto [maps, notes] = FileIO::read_label_map(path(file));
        ASSERT_TRUE(maps.has_value());
        EXPECT_EQ(maps->keys(), QStringList{"Default"});
        const NdArray& map = maps->at(0).second;
        EXPECT_EQ(map.shape(), (NdArray::Shape{3, 4}));
        EXPECT_EQ(map.at<std::uint8_t>({1, 1}), 1);
        EXPECT_EQ(map.at<std::uint8_t>({2, 2}), 2);
    }
}

TEST_F(ImageFiles, GifIsReadInItsColours)
{
    // 1 x 1, palette red and black, the pixel is index 0 (Qt writes no GIF).
    const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                       ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    // The length is passed because the data has zero bytes, at which a plain C string would end;
    // the 1 taken off is the literal's own terminator.
    fileiotest::writeBytes(path(QStringLiteral("red.gif")), QByteArray(gif, sizeof gif - 1));
    const auto image = FileIO::read_image_file(path(QStringLiteral("red.gif")));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->shape(), (NdArray::Shape{1, 1, 3}));
    EXPECT_EQ(image->at<std::uint8_t>({0, 0, 0}), 255);
    EXPECT_EQ(image->at<std::uint8_t>({0, 0, 1}), 0);
}

TEST_F(ImageFiles, TiffKeepsBitDepthSampleTypeAndLayout)
{
    // With writeTiff's 4 rows per strip, 9 rows make strips of 4, 4 and 1, so a short last strip
    // is covered.
    NdArray grey16(DType::UInt16, {9, 7});
    NdArray floats(DType::Float32, {9, 7});
    NdArray signed16(DType::Int16, {9, 7});
    NdArray rgb8(DType::UInt8, {9, 7, 3});
    NdArray rgba16(DType::UInt16, {9, 7, 4});
    for (std::int64_t y = 0; y < 9; ++y)
        for (std::int64_t x = 0; x < 7; ++x) {
            // The jump in the last column gives values above 32767, which would turn negative if
            // read as signed. From row 6 on the sum passes 65535 and wraps: 6000 + 6 + 60000 =
            // 66006 is stored as 470.
            grey16.at<std::uint16_t>({y, x}) = static_cast<std::uint16_t>(1000 * y + x + 60000 * (x == 6));
            // Steps of one half are exact in binary, so the result can be compared for equality;
            // the values go down to -3.
            floats.at<float>({y, x}) = static_cast<float>(y) - 0.5f * static_cast<float>(x);
            signed16.at<std::int16_t>({y, x}) = static_cast<std::int16_t>(-100 * y + x);
            for (std::int64_t c = 0; c < 3; ++c) rgb8.at<std::uint8_t>({y, x, c}) = static_cast<std::uint8_t>(y * 20 + x * 3 + c);
            for (std::int64_t c = 0; c < 4; ++c) rgba16.at<std::uint16_t>({y, x, c}) = static_cast<std::uint16_t>(y * 4000 + x * 30 + c);
        }
    const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
    // Marks the fourth sample as alpha that is not multiplied into the colours, so all four are
    // expected back unchanged.
    auto withAlpha = [&](TIFF* tif) { TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, alpha); };
    // Setting a tile size makes TIFFIsTiled true, which sends writeTiff down its tile branch. TIFF
    // wants multiples of 16, so the 9 x 7 image sits in one padded tile.
    auto tiled = [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    };
    auto lzw = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW); };
    auto zip = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE); };
    // The compression must be set first: libtiff knows the predictor tag only once a codec that
    // uses it is chosen.
    auto zipPredictor = [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    };

    struct Case {
        const char* file;
        const NdArray* image;
        int bits, format;
        // May be empty; writeTiff tests it before the call.
        std::function<void(TIFF*)> setup;
    };
    const Case cases[] = {
        {"u16.tif", &grey16, 16, SAMPLEFORMAT_UINT, {}},
        {"u16-lzw.tiff", &grey16, 16, SAMPLEFORMAT_UINT, lzw},
        {"u16-zip-predictor.tif", &grey16, 16, SAMPLEFORMAT_UINT, zipPredictor},
        {"rgb8-zip.tif", &rgb8, 8, SAMPLEFORMAT_UINT, zip},
        {"f32.tif", &floats, 32, SAMPLEFORMAT_IEEEFP, {}},
        {"i16.tif", &signed16, 16, SAMPLEFORMAT_INT, {}},
        {"rgb8.tif", &rgb8, 8, SAMPLEFORMAT_UINT, {}},
        {"rgb8-tiled.tif", &rgb8, 8, SAMPLEFORMAT_UINT, tiled},
        {"rgba16.tif", &rgba16, 16, SAMPLEFORMAT_UINT, withAlpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fileiotest::writeTiff(path(c.file), *c.image, c.bits, c.format, c.setup);
        const auto back = FileIO::read_image_file(path(c.file));
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(back->equals(*c.image));
    }
}

TEST_F(ImageFiles, TiffSeparatePlanesAndPalettePages)
{
    NdArray rgb(DType::UInt8, {5, 6, 3});
    // The factor 7 is odd, so the 90 samples stay distinct even though they wrap at 256, and a
    // misplaced one shows.
    for (std::int64_t i = 0; i < rgb.size(); ++i) rgb.ptr<std::uint8_t>()[i] = static_cast<std::uint8_t>(i * 7);
    // Separate planes: write plane by plane.
    {
        // Written by hand because writeTiff sends interleaved rows to sample 0 and cannot fill
        // separate planes.
        TIFF* tif = TIFFOpen(path(QStringLiteral("planar.tif")).toUtf8().constData(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 6);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 5);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        // Five rows make strips of 2, 2 and 1 in each plane.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
        for (std::uint16_t c = 0; c < 3; ++c)
            for (std::uint32_t y = 0; y < 5; ++y) {
                std::uint8_t row[6];
                // Picks one channel out of the interleaved array; the last argument of
                // TIFFWriteScanline then names the plane it goes to.
                for (int x = 0; x < 6; ++x) row[x] = rgb.at<std::uint8_t>({y, x, c});
                TIFFWriteScanline(tif, row, y, c);
            }
        // Closing writes out the pending data and the directory, so it has to come before the
        // read.
        TIFFClose(tif);
    }
    const auto planar = FileIO::read_image_file(path(QStringLiteral("planar.tif")));
    ASSERT_TRUE(planar.has_value());
    EXPECT_TRUE(planar->equals(rgb));

    // A palette image is shown in its colours.
    NdArray indices(DType::UInt8, {2, 2});
    indices.at<std::uint8_t>({0, 1}) = 1;
    // libtiff takes 2 to the power of the bit depth entries from each table, hence 256 for 8 bits.
    // Entries are 16-bit, so 65535 is full red and reads back as 255.
    std::vector<std::uint16_t> r(256, 0), g(256, 0), b(256, 0);
    r[1] = 65535;
    // The setup runs after writeTiff has set its own photometric tag, so the palette value
    // replaces it; the bit depth that fixes the colour map's length is already set by then.
    fileiotest::writeTiff(path(QStringLiteral("pal.tif")), indices, 8, SAMPLEFORMAT_UINT, [&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    });
    const auto colours = FileIO::read_image_file(path(QStringLiteral("pal.tif")));
    ASSERT_TRUE(colours.has_value());
    EXPECT_EQ(colours->shape(), (NdArray::Shape{2, 2, 3}));
    EXPECT_EQ(colours->at<std::uint8_t>({0, 1, 0}), 255);
    EXPECT_EQ(colours->at<std::uint8_t>({0, 0, 0}), 0);
}

TEST_F(ImageFiles, TiffExtraSamplesAreDroppedForAnyElementType)
{
    // RGB with two samples that are not alpha, and grey with alpha, in types OpenCV has no form for.
    NdArray five(DType::UInt32, {3, 4, 5});
    NdArray greyAlpha(DType::Int64, {3, 4, 2});
    // Large odd multiples exceed 16 bits, and the one checked below is also too big for a float to
    // hold exactly.
    for (std::int64_t i = 0; i < five.size(); ++i) five.ptr<std::uint32_t>()[i] = static_cast<std::uint32_t>(i * 1000003);
    for (std::int64_t i = 0; i < greyAlpha.size(); ++i) greyAlpha.ptr<std::int64_t>()[i] = -i;
    // Five samples less the three of RGB leave two to describe. libtiff checks this count against
    // the samples per pixel, which writeTiff sets before it calls the setup.
    const std::uint16_t unspecified[] = {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED};
    fileiotest::writeTiff(path(QStringLiteral("five.tif")), five, 32, SAMPLEFORMAT_UINT,
                          [&](TIFF* tif) { TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 2, unspecified); });
    const std::uint16_t alpha[] = {EXTRASAMPLE_ASSOCALPHA};
    fileiotest::writeTiff(path(QStringLiteral("ga.tif")), greyAlpha, 64, SAMPLEFORMAT_INT, [&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, alpha);
    });

    const auto rgb = FileIO::read_image_file(path(QStringLiteral("five.tif")));
    ASSERT_TRUE(rgb.has_value());
    EXPECT_EQ(rgb->shape(), (NdArray::Shape{3, 4, 3}));
    // Sample 2 of this pixel has index (2 * 4 + 3) * 5 + 2 = 57, so the value is 57000171; a wrong
    // stride after dropping two samples would land elsewhere.
    EXPECT_EQ(rgb->at<std::uint32_t>({2, 3, 2}), five.at<std::uint32_t>({2, 3, 2}));
    const auto grey = FileIO::read_image_file(path(QStringLiteral("ga.tif")));
    ASSERT_TRUE(grey.has_value());
    EXPECT_EQ(grey->shape(), (NdArray::Shape{3, 4}));
    // The grey sample is -22 and its alpha -23, so keeping the wrong one of the two fails.
    EXPECT_EQ(grey->at<std::int64_t>({2, 3}), greyAlpha.at<std::int64_t>({2, 3, 0}));
}

TEST_F(ImageFiles, NoFileOrAnUnreadableOneGivesNone)
{
    core::LogCapture log;
    EXPECT_FALSE(FileIO::read_image_file(QString()).has_value());
    EXPECT_FALSE(FileIO::read_image_file(path(QStringLiteral("missing.png"))).has_value());
    EXPECT_FALSE(FileIO::read_image_file(dir.path()).has_value());
    // Counted before the unreadable files are tried: an empty path, a missing file and a directory
    // must give none without a log record.
    EXPECT_EQ(log.records().size(), 0u);

    fileiotest::writeBytes(path(QStringLiteral("text.png")), "this is not an image\n");
    fileiotest::writeBytes(path(QStringLiteral("empty.tif")), QByteArray());
    EXPECT_FALSE(FileIO::read_image_file(path(QStringLiteral("text.png"))).has_value());
    EXPECT_FALSE(FileIO::read_image_file(path(QStringLiteral("empty.tif"))).has_value());
    EXPECT_THROW(FileIO::load_image_file(path(QStringLiteral("text.png"))), host::FileIOError);

    // Caught by hand, not with EXPECT_THROW, because the text matters too. FAIL returns from the
    // test and throws nothing, so the handler below does not see it.
    try {
        FileIO::load_image_file(path(QStringLiteral("missing.png")));
        FAIL() << "no error";
    } catch (const host::FileIOError& e) {
        // Searches for the end of the message only, as the directory before the file name differs
        // from run to run.
        EXPECT_NE(std::string(e.what()).find("missing.png\": no such file"), std::string::npos) << e.what();
    }
}

// A run-length BMP (8 or 4 bits a pixel) of `width` x `height` with a grey palette whose colour k
// is 10 k, and the given pixel codes.
QByteArray runLengthBmp(int width, int height, bool fourBit, const QByteArray& codes)
{
    const int colours = fourBit ? 16 : 256;
    QByteArray palette(colours * 4, '\0');
    // Each entry is blue, green, red and a spare byte left at 0. The product wraps from k = 26 on,
    // but the codes used here go no higher than 7.
    for (int k = 0; k < colours; ++k) palette[k * 4] = palette[k * 4 + 1] = palette[k * 4 + 2] = static_cast<char>(10 * k);
    QByteArray header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    qToLittleEndian<quint32>(static_cast<quint32>(54 + palette.size() + codes.size()), header.data() + 2);
    // The pixel data follows the palette: at 54 + 1024 = 1078 for 8 bits, at 54 + 64 = 118 for 4
    // bits.
    qToLittleEndian<quint32>(static_cast<quint32>(54 + palette.size()), header.data() + 10);
    qToLittleEndian<quint32>(40, header.data() + 14);
    qToLittleEndian<qint32>(width, header.data() + 18);
    // A positive height means that the rows are stored from the bottom up.
    qToLittleEndian<qint32>(height, header.data() + 22);
    qToLittleEndian<quint16>(1, header.data() + 26);
    qToLittleEndian<quint16>(fourBit ? 4 : 8, header.data() + 28);
    // The compression field: 1 is run-length coding with 8 bits a pixel, 2 with 4 bits.
    qToLittleEndian<quint32>(fourBit ? 2 : 1, header.data() + 30);
    qToLittleEndian<quint32>(static_cast<quint32>(codes.size()), header.data() + 34);
    qToLittleEndian<quint32>(static_cast<quint32>(colours), header.data() + 46);
    return header + palette + codes;
}

// Run-length data may jump over pixels: to the end of a row, or further on. Those pixels are the
// palette's first colour, never what the heap held: two reads with the heap filled differently
// give the same pixels.
TEST_F(ImageFiles, RunLengthBmpGivesEveryPixelFromTheFile)
{
    // Rows from the bottom: three pixels of 5 and the row ends; a jump of 4 right and 1 up, two of
    // 7 and the row ends; pixels given one by one; the rows above are left out by the end mark.
    const QByteArray rle8("\x03\x05\x00\x00" "\x00\x02\x04\x01" "\x02\x07\x00\x00" "\x00\x03\x01\x02\x03\x00" "\x00\x00" "\x00\x01", 22);
    // The same picture with two pixels to a byte: 0x55 repeats 5, and the single pixels 1, 2, 3
    // are packed as 0x12 0x30 with the last half byte unused.
    const QByteArray rle4("\x03\x55\x00\x00" "\x00\x02\x04\x01" "\x02\x77\x00\x00" "\x00\x03\x12\x30" "\x00\x00" "\x00\x01", 20);
    for (const bool fourBit : {false, true}) {
        SCOPED_TRACE(fourBit ? "4 bits" : "8 bits");
        const QString file = path(QStringLiteral("rle.bmp"));
        fileiotest::writeBytes(file, runLengthBmp(12, 6, fourBit, fourBit ? rle4 : rle8));
        std::vector<NdArray> reads;
        for (const int fill : {0x5a, 0xa5}) {
            // glibc then fills new blocks with the complement of this value and freed ones with
            // the value itself. The two fills are complements, so a pixel left over from the heap
            // would differ between the reads.
            mallopt(M_PERTURB, fill);
            reads.push_back(FileIO::load_label_map_file(file).maps->at(0).second);
            // Zero turns the filling off again, so that it does not reach the code after the read.
            mallopt(M_PERTURB, 0);
        }
        EXPECT_TRUE(reads[0].equals(reads[1]));
        const NdArray& labels = reads[0];
        ASSERT_EQ(labels.shape(), (NdArray::Shape{6, 12}));
        NdArray expected(DType::UInt8, {6, 12});
        for (int x = 0; x < 3; ++x) expected.at<std::uint8_t>({5, x}) = 5;
        // The first row end leads to file row 1, column 0; the jump of 4 and 1 then gives file row
        // 2, column 4. Counted from the top of 6 rows that is row 5 - 2 = 3. The next row end
        // leads to row 2, where the single pixels stand.
        expected.at<std::uint8_t>({3, 4}) = expected.at<std::uint8_t>({3, 5}) = 7;
        for (int x = 0; x < 3; ++x) expected.at<std::uint8_t>({2, x}) = static_cast<std::uint8_t>(x + 1);
        EXPECT_TRUE(labels.equals(expected));
        const auto shown = FileIO::read_image_file(file);
        ASSERT_TRUE(shown.has_value());
        // Index 5 shows as grey 50; the top right pixel, which no code reaches, shows as palette
        // colour 0.
        EXPECT_EQ(shown->at<std::uint8_t>({5, 1, 0}), 50);
        EXPECT_EQ(shown->at<std::uint8_t>({0, 11, 0}), 0);

        // Without its end mark the data is cut short, however the header's sizes agree.
        fileiotest::writeBytes(file, runLengthBmp(12, 6, fourBit, (fourBit ? rle4 : rle8).chopped(2)));
        // runLengthBmp works out its sizes from the shortened codes, so only the absent end mark
        // can give the cut away.
        EXPECT_FALSE(FileIO::read_image_file(file).has_value());
        EXPECT_THROW(FileIO::load_image_file(file), host::FileIOError);
    }
}

TEST_F(ImageFiles, FormatIsToldByContentNotByName)
{
    ASSERT_TRUE(gradient(QImage::Format_Grayscale8).save(path(QStringLiteral("real.png")), "PNG"));
    // The copy has the very bytes of the PNG under a TIFF name. Should the copy fail, the
    // has_value check below fails with it.
    QFile::copy(path(QStringLiteral("real.png")), path(QStringLiteral("misnamed.tif")));
    const auto image = FileIO::read_image_file(path(QStringLiteral("misnamed.tif")));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->shape(), (NdArray::Shape{6, 5}));
}

}  // namespace
