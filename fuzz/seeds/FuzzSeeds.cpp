// Writes small valid inputs of every kind the fuzz targets read into a folder, as their starting
// corpus: label-map files in all three forms, images, foreign TIFFs, workspace references and a
// path list. The libraries that first check these formats (libtiff, Qt) are not instrumented, so
// without such seeds the fuzzer rarely gets past a file's signature.
//
//   fuzz_seeds <folder>

#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <cstdio>
#include <vector>

namespace {

core::NdArray paintedMap(int side, int seed)
{
    core::NdArray map(core::DType::UInt8, {side, side});
    // For side 16 the disc has its centre at (8, 5) and radius 4. The diagonal comes afterwards
    // with seed + 1 and overwrites the disc where they cross, so both labels appear in the map.
    cv::circle(map.asMat(), {side / 2, side / 3}, side / 4, cv::Scalar(seed), -1);
    cv::line(map.asMat(), {0, 0}, {side - 1, side - 1}, cv::Scalar(seed + 1), 1);
    return map;
}

void writeText(const QString& path, const QByteArray& text)
{
    // The file is opened without the Text flag, so line ends are not translated. The hand-built
    // TIFF and BMP bytes also go through here and would be damaged by that.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
}

// A foreign TIFF: two pages of another codec and layout than ours.
void writeForeignTiff(const QString& path, int compression, bool tiled, int predictor = PREDICTOR_NONE)
{
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif) return;
    const core::NdArray map = paintedMap(16, 3);
    // Both pages carry the same map. The tags are set again for each page because
    // TIFFWriteDirectory starts a new, empty directory.
    for (int page = 0; page < 2; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        // The predictor tag belongs to the codec, so libtiff knows it only after the compression
        // has been set.
        if (predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
        if (tiled) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
            // One 16 x 16 tile covers the whole page, so a single write is enough.
            TIFFWriteTile(tif, const_cast<void*>(map.data()), 0, 0, 0, 0);
        } else {
            // Sixteen rows at 4 per strip make four strips, which leaves the reader strip
            // boundaries to cross.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
            for (int y = 0; y < 16; ++y)
                TIFFWriteScanline(tif, const_cast<std::uint8_t*>(map.ptr<std::uint8_t>() + y * 16), static_cast<std::uint32_t>(y), 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

// A mask of one bit a pixel, 0 as white, as other programs write boolean arrays.
void writeBilevelTiff(const QString& path)
{
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif) return;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 20);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    // Rows are padded to whole bytes: 20 pixels of one bit need 3 bytes, and 4 rows need 12. The
    // single strip below holds them all.
    std::uint8_t rows[12] = {0xF0, 0x0F, 0xA0, 0x01, 0x80, 0x00, 0xFF, 0xFF, 0xF0, 0x3C, 0x3C, 0x30};
    TIFFWriteEncodedStrip(tif, 0, rows, sizeof rows);
    TIFFClose(tif);
}

// A 1-bit mask in tiles 12 pixels wide, which other writers make: every other tile starts inside a byte.
QByteArray oddTileMaskTiff()
{
    // libtiff refuses to write tile sides that are not multiples of 16, so this file is laid out
    // byte by byte. Twenty pixels need two tiles of 12, and a tile row of 12 bits takes 2 bytes,
    // giving 6 bytes a tile. The second tile begins at pixel 12, halfway through a byte of the
    // image row.
    const std::uint32_t width = 20, height = 3, tileWidth = 12, tiles = 2, tileBytes = 2 * height;
    struct Entry { std::uint16_t tag, type; std::uint32_t count, value; };
    // Offsets from the file's start: 8 header bytes, a 2-byte entry count, ten entries of 12 bytes
    // and a 4-byte link put the arrays at 134. Two arrays of two 4-byte numbers follow, so the
    // tile data starts at 150. A new table row must be counted in entries, or these offsets go
    // wrong.
    const std::uint32_t entries = 10, arrays = 8 + 2 + 12 * entries + 4, data = arrays + 8 * tiles;
    // TIFF wants the tags in ascending order. Type 3 is a 16-bit and type 4 a 32-bit number. A
    // value that fits in 4 bytes stands in the entry itself; the tile offsets and byte counts take
    // 8 bytes each, so their entries hold the positions 134 and 142 instead.
    const Entry table[] = {{256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 1, 1}, {259, 3, 1, 1}, {262, 3, 1, 1},
                           {277, 3, 1, 1}, {322, 3, 1, tileWidth}, {323, 3, 1, height}, {324, 4, tiles, arrays},
                           {325, 4, tiles, arrays + 4 * tiles}};
    QByteArray bytes("II*\0\x08\0\0\0", 8);
    // Writes the low byte first, to match the "II" byte order of the header. A 16-bit value put as
    // 4 bytes therefore still reads correctly from the first two.
    auto put = [&](std::uint32_t v, int size) { for (int i = 0; i < size; ++i) bytes.append(static_cast<char>(v >> (8 * i))); };
    put(entries, 2);
    for (const Entry& e : table) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        put(e.value, 4);
    }
    // A zero link to the next directory ends the file's list of pages.
    put(0, 4);
    // The tile offsets come out as 150 and 156, followed by two byte counts of 6.
    for (std::uint32_t t = 0; t < tiles; ++t) put(data + t * tileBytes, 4);
    for (std::uint32_t t = 0; t < tiles; ++t) put(tileBytes, 4);
    // The explicit length keeps the zero bytes inside the literal, which would otherwise end it
    // early.
    bytes.append("\xA5\x50\x3C\x30\xF0\x10\x81\x80\x7E\x00\x99\x90", 12);
    return bytes;
}

// A one-page TIFF of float or signed 16-bit samples, deflated with a predictor.
void writeSampleTiff(const QString& path, int bits, int format, int predictor)
{
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif) return;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // As in writeForeignTiff, this must follow the compression tag. The floating-point predictor
    // also needs the IEEE sample format set above.
    TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    std::vector<std::uint8_t> row(8 * static_cast<std::size_t>(bits / 8));
    for (std::uint32_t y = 0; y < 8; ++y) {
        // The pattern fills raw bytes, not sample values, and wraps at 256: the last byte of a
        // float row 7 is 434, stored as 178. Float samples thus get arbitrary bit patterns.
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(y * 31 + i * 7);
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
}

// An 8-bit run-length BMP whose data jumps over pixels.
QByteArray runLengthBmp()
{
    const QByteArray codes("\x03\x05\x00\x00\x00\x02\x04\x01\x02\x07\x00\x00\x00\x03\x01\x02\x03\x00\x00\x01", 20);
    QByteArray palette(256 * 4, '\0');
    // The 54 bytes are a 14-byte file header and a 40-byte info header.
    QByteArray header(54, '\0');
    auto put32 = [&](int at, quint32 v) { for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(v >> (8 * i)); };
    header[0] = 'B';
    header[1] = 'M';
    // The file size is 54 + 1024 + 20 = 1098 bytes, and the pixel data starts after the palette at
    // 1078.
    put32(2, static_cast<quint32>(54 + palette.size() + codes.size()));
    put32(10, static_cast<quint32>(54 + palette.size()));
    put32(14, 40);
    put32(18, 8);
    // A positive height means rows run from the bottom up, the only order BMP allows for
    // compressed data.
    put32(22, 4);
    header[26] = 1;
    header[28] = 8;
    // Compression 1 is 8-bit run-length coding, so the bit depth above must be 8.
    put32(30, 1);
    put32(34, static_cast<quint32>(codes.size()));
    return header + palette + codes;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());
    auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    namespace records = host::records;

    core::LabelMapDict maps;
    maps.set(QStringLiteral("Default"), paintedMap(16, 1));
    maps.set(QStringLiteral("vessels"), paintedMap(16, 4));
    core::NdArray stack(core::DType::UInt8, {2, 16, 16});
    // Each map is 16 x 16 bytes, so the second page begins at byte 256. The pages must follow the
    // order of maps.keys(), which names them in the descriptions below.
    std::memcpy(stack.data(), maps.at(0).second.data(), 256);
    std::memcpy(static_cast<std::uint8_t*>(stack.data()) + 256, maps.at(1).second.data(), 256);
    const QString notes = QStringLiteral("Good@seed");
    host::FileIO::write_stack_image_file(path("one_lmp.tiff"), maps.at(0).second, core::LabelColorTable(),
                                         records::tiffDescription(notes, {QStringLiteral("Default")}));
    host::FileIO::write_stack_image_file(path("two_lmp.tiff"), stack, core::LabelColorTable(), records::tiffDescription(notes, maps.keys()));
    host::FileIO::write_vrk_file(path("maps_lmp.vrk"), records::vrkRecord(maps, {{QStringLiteral("a"), QColor(1, 2, 3), QString()}}, notes));
    host::FileIO::write_json_file(path("maps_ungradable.json"), records::jsonRecord(maps, notes));
    // The map name "$$ndarray" is one dollar sign away from the "$ndarray" marker used in
    // references.json.
    writeText(path("nested.json"), R"({"maps": {"a": [[0, 1, 2], [3, 4, 5]], "$$ndarray": [[1]]}, "notes": "n"})");
    writeForeignTiff(path("lzw.tif"), COMPRESSION_LZW, false);
    writeForeignTiff(path("packbits-tiled.tif"), COMPRESSION_PACKBITS, true);
    writeForeignTiff(path("deflate-predictor.tif"), COMPRESSION_ADOBE_DEFLATE, false, PREDICTOR_HORIZONTAL);
    writeForeignTiff(path("deflate-tiled.tif"), COMPRESSION_ADOBE_DEFLATE, true);
    writeBilevelTiff(path("mask.tif"));
    writeText(path("rle.bmp"), runLengthBmp());
    // The 16 x 16 size agrees with the painted maps that the two owned files store.
    const host::records::ImageIdentity image{QStringLiteral("scan.png"), 16, 16, 0x0123456789abcdefull};
    host::FileIO::write_stack_image_file(path("owned_lmp.tiff"), stack, core::LabelColorTable(),
                                         records::tiffDescription(notes, maps.keys(), image));
    host::FileIO::write_vrk_file(path("owned_lmp.vrk"), records::vrkRecord(maps, {}, notes, image));
    // An extra "other" object sits among the known keys, giving a reader that keeps only some keys
    // something to pass over.
    writeText(path("beside.json"), R"({"maps": {"a": [[0, 1], [2, 3]]}, "other": {"x": [1, 2, 3], "y": "z"}, "notes": "n", "image": {"name": "i.png", "shape": [2, 2], "fingerprint": "00ff"}})");

    writeText(path("odd-tiles.tif"), oddTileMaskTiff());
    writeSampleTiff(path("float.tif"), 32, SAMPLEFORMAT_IEEEFP, PREDICTOR_FLOATINGPOINT);
    writeSampleTiff(path("int16.tif"), 16, SAMPLEFORMAT_INT, PREDICTOR_HORIZONTAL);
    // The array under "maps" brings its data chunk, while the one under "notes" has only a type
    // and shape. The image size is given as height and width here, not as the shape list of
    // beside.json.
    writeText(path("references.json"), R"({"maps": {"a": {"$ndarray": {"dtype": "uint8", "shape": [2], "chunk_bytes": 16, "zlib_base64": ["eJxjZAAAAAQAAg=="]}}},
        "notes": {"$ndarray": {"dtype": "uint8", "shape": [2]}}, "image": {"name": "i.png", "height": 2, "width": 2, "fingerprint": "00ff"}})");

    QImage grey(12, 9, QImage::Format_Grayscale8);
    grey.fill(7);
    grey.save(path("grey.png"));
    QImage colour(12, 9, QImage::Format_RGB888);
    colour.fill(QColor(10, 200, 30));
    colour.save(path("colour.bmp"), "BMP");
    colour.save(path("colour.jpg"), "JPG");
    QImage indexed = grey.convertToFormat(QImage::Format_Indexed8);
    indexed.save(path("indexed.gif"), "GIF");

    // Both references resolve in the workspace of the path fuzz target: [2] picks the inner list
    // of lst and [1] its second item, 2. The next one reaches the image inside d through a quoted
    // key.
    writeText(path("ws-index.txt"), "ws.lst[2][1]");
    writeText(path("ws-key.txt"), "ws.d['inner'][0]");
    // The three lines cover a plain path, a quoted one with a space, and one with white space at
    // both ends.
    writeText(path("pathlist.txt"), "a.png\n\"b c.png\"\n  d/e.tif  \n");
    return 0;
}
