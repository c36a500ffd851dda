/*
 * Encodes 8-bit label maps as a palette TIFF in memory, one page per map. The pixels are cut into
 * strips, the strips are compressed together, and the results are written raw in the same order,
 * which leaves only tags and directories to libtiff. Compressing first also gives the total size
 * that decides between classic TIFF and BigTIFF before the file is begun.
 */
#include "host/TiffLabelMapWriter.h"

#include "host/FileIODeflate.h"
#include "host/FileIOError.h"
#include "host/TiffHandle.h"

#include <algorithm>

namespace host::tiff {

namespace {

// Size of a strip before compression. A strip holds whole rows, so it is usually a little smaller,
// and larger only when a single row exceeds this.
constexpr std::size_t kStripBytes = 512 * 1024;
// Past this the offsets of a classic TIFF (32 bits) could overflow: write a BigTIFF instead.
constexpr std::uint64_t kClassicTiffLimit = 3'500'000'000ull;

// libtiff takes the colour map as three separate arrays, each with 256 entries for 8-bit samples.
struct Palette {
    std::vector<std::uint16_t> red, green, blue;
};

// Multiplying by 257 spreads 0..255 over the full 16-bit range: 128 becomes 32896 and 255 becomes
// 65535. Labels without a row stay black, and rows past 256 are ignored.
Palette paletteOf(const core::LabelColorTable& table)
{
    Palette p{std::vector<std::uint16_t>(256, 0), std::vector<std::uint16_t>(256, 0), std::vector<std::uint16_t>(256, 0)};
    const int rows = std::min(table.rowCount(), 256);
    auto to16 = [](int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 255) * 257); };
    for (int k = 0; k < rows; ++k) {
        const auto& row = table.row(k);
        p.red[static_cast<std::size_t>(k)] = to16(row[0]);
        p.green[static_cast<std::size_t>(k)] = to16(row[1]);
        p.blue[static_cast<std::size_t>(k)] = to16(row[2]);
    }
    return p;
}

}  // namespace

std::vector<std::uint8_t> encodeLabelMaps(const core::NdArray& maps, const core::LabelColorTable& colormap,
                                          const QByteArray& description)
{
    if (maps.dtype() != core::DType::UInt8)
        throw FileIOError(QStringLiteral("label maps must be 8-bit unsigned, not %1").arg(core::dtypeName(maps.dtype())));
    if (maps.ndim() != 2 && maps.ndim() != 3)
        throw FileIOError(QStringLiteral("label maps must be H x W or N x H x W, not %1").arg(maps.shapeText()));
    // A single map becomes a stack of one. The strips below point straight into this array, so it
    // must be contiguous and outlive the compression.
    const core::NdArray stack = (maps.ndim() == 2 ? maps.reshape({1, maps.dim(0), maps.dim(1)}) : maps).contiguous();
    const std::int64_t pages = stack.dim(0), height = stack.dim(1), width = stack.dim(2);
    // Must come before the division by width below.
    if (pages == 0 || height == 0 || width == 0)
        throw FileIOError(QStringLiteral("label maps of shape %1 hold no pixels").arg(maps.shapeText()));
    if (height > UINT32_MAX || width > UINT32_MAX)
        throw FileIOError(QStringLiteral("label maps of shape %1 are too large for TIFF").arg(maps.shapeText()));

    // A width of 2000 gives 524288 / 2000 = 262 rows. A row wider than kStripBytes would give 0,
    // hence the lower bound of 1.
    const auto rowsPerStrip = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(kStripBytes) / width, 1, height));
    // Rounds up: 1000 rows at 262 per strip make 4 strips, the last with 214 rows.
    const std::int64_t stripsPerPage = (height + rowsPerStrip - 1) / rowsPerStrip;
    const auto* base = static_cast<const std::uint8_t*>(stack.data());
    std::vector<std::span<const std::uint8_t>> strips;
    strips.reserve(static_cast<std::size_t>(pages * stripsPerPage));
    for (std::int64_t page = 0; page < pages; ++page)
        for (std::int64_t s = 0; s < stripsPerPage; ++s) {
            const std::int64_t y = s * rowsPerStrip;
            const std::int64_t rows = std::min<std::int64_t>(rowsPerStrip, height - y);
            // Strips are stored page after page; the write loop finds them again at page *
            // stripsPerPage + s.
            strips.emplace_back(base + (page * height + y) * width, static_cast<std::size_t>(rows * width));
        }
    const std::vector<deflate::Bytes> compressed = deflate::compressBlocks(strips);
    // Tags and directories are not counted; the gap between kClassicTiffLimit and 2^32 leaves room
    // for them.
    std::uint64_t total = static_cast<std::uint64_t>(description.size());
    for (const auto& strip : compressed) total += strip.size();

    Palette palette = paletteOf(colormap);
    std::vector<std::uint8_t> bytes;
    TiffHandle handle = TiffHandle::createInMemory(bytes, total > kClassicTiffLimit);
    TIFF* tif = handle.get();
    for (std::int64_t page = 0; page < pages; ++page) {
        // The tags are set again for each page, because TIFFWriteDirectory starts a new, empty
        // directory.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        TIFFSetField(tif, TIFFTAG_COLORMAP, palette.red.data(), palette.green.data(), palette.blue.data());
        if (pages > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            // The tag holds 16-bit values, so the zero-based page number and the page count are
            // capped at 65535.
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(std::min<std::int64_t>(page, 65535)),
                         static_cast<std::uint16_t>(std::min<std::int64_t>(pages, 65535)));
        }
        if (page == 0 && !description.isEmpty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.constData());
        for (std::int64_t s = 0; s < stripsPerPage; ++s) {
            const deflate::Bytes& strip = compressed[static_cast<std::size_t>(page * stripsPerPage + s)];
            // Writes the bytes as they are, so they must already match the compression tag. Strip
            // numbers restart at 0 on each page. The cast is needed because libtiff takes a
            // non-const pointer.
            if (TIFFWriteRawStrip(tif, static_cast<std::uint32_t>(s), const_cast<std::uint8_t*>(strip.data()),
                                  static_cast<tmsize_t>(strip.size())) < 0)
                handle.fail(QStringLiteral("cannot write TIFF strip %1 of page %2").arg(s).arg(page));
        }
        if (!TIFFWriteDirectory(tif)) handle.fail(QStringLiteral("cannot write TIFF page %1").arg(page));
    }
    // Closed before `bytes` is returned, so the destructor has nothing left to write and a late
    // failure still throws.
    handle.close();
    return bytes;
}

}  // namespace host::tiff
