// Writes small valid inputs of every kind the fuzz targets read into a folder, as their starting
// corpus: label-map files in all three forms, images, foreign TIFFs, workspace references and a
// path list. The libraries that first check these formats (libtiff, Qt) are not instrumented, so
// without such seeds the fuzzer rarely gets past a file's signature.
//
//   fuzz_seeds <folder>

#include "host/FileIO.h"
#include "host/FileIORecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <cstdio>

namespace {

core::NdArray paintedMap(int side, int seed)
{
    core::NdArray map(core::DType::UInt8, {side, side});
    cv::circle(map.asMat(), {side / 2, side / 3}, side / 4, cv::Scalar(seed), -1);
    cv::line(map.asMat(), {0, 0}, {side - 1, side - 1}, cv::Scalar(seed + 1), 1);
    return map;
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
}

// A foreign TIFF: two pages of another codec and layout than ours.
void writeForeignTiff(const QString& path, int compression, bool tiled)
{
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif) return;
    const core::NdArray map = paintedMap(16, 3);
    for (int page = 0; page < 2; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        if (tiled) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
            TIFFWriteTile(tif, const_cast<void*>(map.data()), 0, 0, 0, 0);
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
            for (int y = 0; y < 16; ++y)
                TIFFWriteScanline(tif, const_cast<std::uint8_t*>(map.ptr<std::uint8_t>() + y * 16), static_cast<std::uint32_t>(y), 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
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
    std::memcpy(stack.data(), maps.at(0).second.data(), 256);
    std::memcpy(static_cast<std::uint8_t*>(stack.data()) + 256, maps.at(1).second.data(), 256);
    const QString notes = QStringLiteral("Good@seed");
    host::FileIO::write_stack_image_file(path("one_lmp.tiff"), maps.at(0).second, core::LabelColorTable(),
                                         records::tiffDescription(notes, {QStringLiteral("Default")}));
    host::FileIO::write_stack_image_file(path("two_lmp.tiff"), stack, core::LabelColorTable(), records::tiffDescription(notes, maps.keys()));
    host::FileIO::write_vrk_file(path("maps_lmp.vrk"), records::vrkRecord(maps, {{QStringLiteral("a"), QColor(1, 2, 3), QString()}}, notes));
    host::FileIO::write_json_file(path("maps_ungradable.json"), records::jsonRecord(maps, notes));
    writeText(path("nested.json"), R"({"maps": {"a": [[0, 1, 2], [3, 4, 5]], "$$ndarray": [[1]]}, "notes": "n"})");
    writeForeignTiff(path("lzw.tif"), COMPRESSION_LZW, false);
    writeForeignTiff(path("packbits-tiled.tif"), COMPRESSION_PACKBITS, true);

    QImage grey(12, 9, QImage::Format_Grayscale8);
    grey.fill(7);
    grey.save(path("grey.png"));
    QImage colour(12, 9, QImage::Format_RGB888);
    colour.fill(QColor(10, 200, 30));
    colour.save(path("colour.bmp"), "BMP");
    colour.save(path("colour.jpg"), "JPG");
    QImage indexed = grey.convertToFormat(QImage::Format_Indexed8);
    indexed.save(path("indexed.gif"), "GIF");

    writeText(path("ws-index.txt"), "ws.lst[2][1]");
    writeText(path("ws-key.txt"), "ws.d['inner'][0]");
    writeText(path("pathlist.txt"), "a.png\n\"b c.png\"\n  d/e.tif  \n");
    return 0;
}
