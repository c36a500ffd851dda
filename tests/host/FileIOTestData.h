#pragma once
// Small fixtures for the file-module tests: painted label maps, image files written with libtiff
// or Qt, and byte-level file surgery.

#include "core/NdArray.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <functional>

namespace fileiotest {

// An 8-bit map of zeros with a few painted regions (values 1 to 5), different for each seed.
inline core::NdArray paintedMap(int height, int width, int seed)
{
    core::NdArray map(core::DType::UInt8, {height, width});
    cv::Mat m = map.asMat();
    cv::RNG rng(static_cast<std::uint64_t>(seed) + 1);
    for (int i = 0; i < 4; ++i)
        cv::circle(m, {rng.uniform(0, width), rng.uniform(0, height)}, rng.uniform(1, std::max(2, width / 4)),
                   cv::Scalar(rng.uniform(1, 6)), -1);
    cv::line(m, {0, 0}, {width - 1, height - 1}, cv::Scalar(seed % 250 + 1), 1);
    return map;
}

// An N x H x W stack of the maps in order (the TIFF writer's input).
inline core::NdArray stackOf(const core::LabelMapDict& maps)
{
    if (maps.size() == 1) return maps.at(0).second;
    const core::NdArray& first = maps.at(0).second;
    core::NdArray stack(core::DType::UInt8, {static_cast<std::int64_t>(maps.size()), first.dim(0), first.dim(1)});
    std::int64_t k = 0;
    for (const auto& [name, map] : maps)
        std::memcpy(static_cast<std::uint8_t*>(stack.data()) + k++ * map.size(), map.data(), map.nbytes());
    return stack;
}

// The three label-map files a save writes, by the suffix of `path`: ".tiff", ".vrk" or ".json".
inline void writeLabelMapFile(const QString& path, const core::LabelMapDict& maps, const QString& notes)
{
    namespace records = host::records;
    if (path.endsWith(QStringLiteral(".tiff")))
        host::FileIO::write_stack_image_file(path, stackOf(maps), core::LabelColorTable(), records::tiffDescription(notes, maps.keys()));
    else if (path.endsWith(QStringLiteral(".vrk")))
        host::FileIO::write_vrk_file(path, records::vrkRecord(maps, {}, notes));
    else
        host::FileIO::write_json_file(path, records::jsonRecord(maps, notes));
}

// Maps that compress poorly (grain over painted regions), so that their files take many writes.
inline core::LabelMapDict grainyMaps(int count, int height, int width, int seed)
{
    core::LabelMapDict maps;
    for (int k = 0; k < count; ++k) {
        core::NdArray map = paintedMap(height, width, seed * 10 + k);
        cv::Mat grain(height, width, CV_8U);
        cv::RNG(static_cast<std::uint64_t>(seed * 10 + k) + 99).fill(grain, cv::RNG::UNIFORM, 0, 4);
        cv::Mat m = map.asMat();
        m += grain;
        maps.set(QStringLiteral("map %1").arg(k), map);
    }
    return maps;
}

// The file that the disk-full tests write, in and out of their child process: the same bytes for a seed.
inline void writeSeededLabelMapFile(const QString& path, int seed)
{
    writeLabelMapFile(path, grainyMaps(3, 96, 128, seed), QStringLiteral("seed %1").arg(seed));
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// What the throwing reader says of a label-map file: "" when it reads it, else its error text.
inline std::string labelMapRefusal(const QString& path)
{
    try {
        host::FileIO::load_label_map_file(path);
        return {};
    } catch (const host::FileIOError& e) {
        return e.what();
    }
}

// The byte offset of the directory entry of `tag` in page `page` (from 0) of a classic
// little-endian TIFF, or -1.
inline qsizetype tiffEntryOffset(const QByteArray& bytes, int page, std::uint16_t tag)
{
    auto at = [&](qsizetype offset, int size) -> std::uint32_t {
        if (offset < 0 || offset + size > bytes.size()) return 0;
        return size == 2 ? qFromLittleEndian<std::uint16_t>(bytes.constData() + offset) : qFromLittleEndian<std::uint32_t>(bytes.constData() + offset);
    };
    qsizetype ifd = at(4, 4);
    for (int k = 0; k < page && ifd != 0; ++k) ifd = at(ifd + 2 + 12 * at(ifd, 2), 4);
    if (ifd == 0) return -1;
    for (std::uint32_t i = 0, n = at(ifd, 2); i < n; ++i)
        if (at(ifd + 2 + 12 * i, 2) == tag) return ifd + 2 + 12 * i;
    return -1;
}

// A ".vrk" file whose header text is replaced by edit(header), the rest kept.
inline QByteArray vrkWithHeader(const QByteArray& vrkBytes, const std::function<QByteArray(QByteArray)>& edit, std::uint32_t version = 1)
{
    const auto length = qFromLittleEndian<std::uint64_t>(vrkBytes.constData() + 12);
    const QByteArray header = edit(vrkBytes.mid(20, static_cast<qsizetype>(length)));
    QByteArray out = vrkBytes.left(20);
    qToLittleEndian<std::uint32_t>(version, out.data() + 8);
    qToLittleEndian<std::uint64_t>(static_cast<std::uint64_t>(header.size()), out.data() + 12);
    return out + header + vrkBytes.mid(20 + static_cast<qsizetype>(length));
}

inline QByteArray withBitFlipped(QByteArray bytes, qsizetype bit)
{
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    return bytes;
}

// Writes a one-page TIFF with libtiff; `setup` sets the tags beyond size, samples and bits.
inline void writeTiff(const QString& path, const core::NdArray& image, int bits, int sampleFormat,
                      const std::function<void(TIFF*)>& setup = {}, int rowsPerStrip = 4)
{
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
    const auto height = static_cast<std::uint32_t>(image.dim(0)), width = static_cast<std::uint32_t>(image.dim(1));
    const int samples = image.ndim() == 3 ? static_cast<int>(image.dim(2)) : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (setup) setup(tif);
    if (TIFFIsTiled(tif)) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const std::size_t pixel = static_cast<std::size_t>(bits / 8 * samples);
        std::vector<std::uint8_t> tile(tw * th * pixel);
        for (std::uint32_t y = 0; y < height; y += th)
            for (std::uint32_t x = 0; x < width; x += tw) {
                std::fill(tile.begin(), tile.end(), 0);
                for (std::uint32_t r = 0; r < th && y + r < height; ++r)
                    std::memcpy(tile.data() + r * tw * pixel,
                                static_cast<const std::uint8_t*>(image.data()) + ((y + r) * width + x) * pixel,
                                std::min(tw, width - x) * pixel);
                TIFFWriteTile(tif, tile.data(), x, y, 0, 0);
            }
    } else {
        // libtiff may change the buffer it writes (predictor, byte order): hand it a copy of each row.
        const std::size_t rowBytes = width * static_cast<std::size_t>(bits / 8 * samples);
        std::vector<std::uint8_t> row(rowBytes);
        for (std::uint32_t y = 0; y < height; ++y) {
            std::memcpy(row.data(), static_cast<const std::uint8_t*>(image.data()) + y * rowBytes, rowBytes);
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
    }
    TIFFClose(tif);
}

}  // namespace fileiotest
