/*
 * Turns 8-bit label maps into a palette TIFF with one page per map. The maps are checked, viewed
 * as one N x H x W block and cut into strips of whole rows, listed page after page. That single
 * list is compressed in batches, which may span pages, while the page loop sets each page's tags
 * and hands its compressed strips to the TiffHandle in the same order.
 */
#include "host/fileio/TiffLabelMapWriter.h"

#include "host/fileio/FileIODeflate.h"
#include "host/fileio/FileIOError.h"
#include "host/fileio/FileIOLimits.h"
#include "host/fileio/TiffHandle.h"

#include <algorithm>

namespace host::tiff {

namespace {

// Target size of a strip before compression. Strips hold whole rows, so a width of 1000 gives 524
// rows (524000 bytes), and a row longer than the target gets a strip of its own.
constexpr std::size_t kStripBytes = 512 * 1024;
// Strips compressed at once (in parallel) before they are written: enough to keep every core busy.
constexpr std::size_t kBatchStrips = 64;
// Past this the offsets of a classic TIFF (32 bits) could overflow: write a BigTIFF instead.
constexpr std::uint64_t kClassicTiffLimit = 3'500'000'000ull;

// Each column must hold 256 entries: for 8-bit samples libtiff reads that many from each colour
// map pointer.
struct Palette {
    std::vector<std::uint16_t> red, green, blue;
};

Palette paletteOf(const core::LabelColorTable& table)
{
    Palette p{std::vector<std::uint16_t>(256, 0), std::vector<std::uint16_t>(256, 0), std::vector<std::uint16_t>(256, 0)};
    // Table rows past 256 are dropped; entries the table does not reach stay black.
    const int rows = std::min(table.rowCount(), 256);
    // Multiplying by 257 spreads 0..255 over the full 16-bit range: 255 becomes 65535, 128 becomes
    // 32896.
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

void checkLabelMaps(const core::NdArray& maps)
{
    if (maps.dtype() != core::DType::UInt8)
        throw FileIOError(QStringLiteral("label maps must be 8-bit unsigned, not %1").arg(core::dtypeName(maps.dtype())));
    if (maps.ndim() != 2 && maps.ndim() != 3)
        throw FileIOError(QStringLiteral("label maps must be H x W or N x H x W, not %1").arg(maps.shapeText()));
    // The strip layout in writeLabelMaps divides by the width and clamps to the height, so neither
    // may be zero.
    for (int axis = 0; axis < maps.ndim(); ++axis)
        if (maps.dim(axis) == 0) throw FileIOError(QStringLiteral("label maps of shape %1 hold no pixels").arg(maps.shapeText()));
    // Saved as a success, a stack the reader refuses would never come back.
    if (maps.ndim() == 3 && maps.dim(0) > limits::kMaxTiffPages)
        throw FileIOError(QStringLiteral("a label-map TIFF holds at most %1 maps, not %2").arg(limits::kMaxTiffPages).arg(maps.dim(0)));
    if (maps.dim(-1) > UINT32_MAX || maps.dim(-2) > UINT32_MAX)
        throw FileIOError(QStringLiteral("label maps of shape %1 are too large for TIFF").arg(maps.shapeText()));
}

void writeLabelMaps(QIODevice& device, const core::NdArray& maps, const core::LabelColorTable& colormap,
                    const QByteArray& description)
{
    checkLabelMaps(maps);
    // Strips are plain pointer ranges into this array, so it must be contiguous and outlive every
    // compressBatch call.
    const core::NdArray stack = (maps.ndim() == 2 ? maps.reshape({1, maps.dim(0), maps.dim(1)}) : maps).contiguous();
    const std::int64_t pages = stack.dim(0), height = stack.dim(1), width = stack.dim(2);
    const auto rowsPerStrip = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(kStripBytes) / width, 1, height));
    // Rounded up: 1000 rows at 524 per strip make 2 strips, the last with 476 rows.
    const std::int64_t stripsPerPage = (height + rowsPerStrip - 1) / rowsPerStrip;
    const auto* base = static_cast<const std::uint8_t*>(stack.data());
    std::vector<std::span<const std::uint8_t>> strips;
    strips.reserve(static_cast<std::size_t>(pages * stripsPerPage));
    for (std::int64_t page = 0; page < pages; ++page)
        for (std::int64_t s = 0; s < stripsPerPage; ++s) {
            const std::int64_t y = s * rowsPerStrip;
            const std::int64_t rows = std::min<std::int64_t>(rowsPerStrip, height - y);
            strips.emplace_back(base + (page * height + y) * width, static_cast<std::size_t>(rows * width));
        }

    // Only data that might not fit in a classic TIFF once compressed is compressed whole first, to
    // choose the layout by its real size; everything else goes out batch by batch.
    const bool mayNeedBigTiff = stack.nbytes() + static_cast<std::uint64_t>(description.size()) > kClassicTiffLimit;
    const std::size_t batchStrips = mayNeedBigTiff ? strips.size() : kBatchStrips;
    std::size_t batchStart = 0;
    auto compressBatch = [&](std::size_t first) {
        const auto last = std::min(strips.size(), first + batchStrips);
        return deflate::compressBlocks({strips.begin() + static_cast<std::ptrdiff_t>(first), strips.begin() + static_cast<std::ptrdiff_t>(last)});
    };
    // Compressed before the handle exists, because the layout has to be known when the TIFF is
    // created.
    std::vector<deflate::Bytes> batch = compressBatch(0);
    bool bigTiff = false;
    if (mayNeedBigTiff) {
        // Headers and directories are not counted; the limit lies about 795 MB below 4 GiB to
        // leave room for them.
        std::uint64_t total = static_cast<std::uint64_t>(description.size());
        for (const auto& strip : batch) total += strip.size();
        bigTiff = total > kClassicTiffLimit;
    }

    Palette palette = paletteOf(colormap);
    TiffHandle handle = TiffHandle::createOnDevice(device, bigTiff);
    TIFF* tif = handle.get();
    for (std::int64_t page = 0; page < pages; ++page) {
        // TIFFWriteDirectory starts an empty directory, so the tags are set again for every page.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // The strips bypass libtiff's encoder, so this tag must name the format that
        // compressBlocks produces.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        TIFFSetField(tif, TIFFTAG_COLORMAP, palette.red.data(), palette.green.data(), palette.blue.data());
        if (pages > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            // The tag holds two 16-bit numbers; larger values stop at 65535 instead of wrapping
            // round.
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(std::min<std::int64_t>(page, 65535)),
                         static_cast<std::uint16_t>(std::min<std::int64_t>(pages, 65535)));
        }
        if (page == 0 && !description.isEmpty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.constData());
        for (std::int64_t s = 0; s < stripsPerPage; ++s) {
            const auto index = static_cast<std::size_t>(page * stripsPerPage + s);
            // With batches of 64, strip 64 is the first one outside the batch starting at 0, so
            // the next batch replaces it here, even in mid-page.
            if (index == batchStart + batch.size()) {
                batchStart = index;
                batch = compressBatch(index);
            }
            deflate::Bytes& strip = batch[index - batchStart];
            // Strip numbers restart at 0 on each page, unlike `index`, which runs through the
            // whole stack.
            if (!handle.writeRawStrip(static_cast<std::uint32_t>(s), strip.data(), strip.size()))
                handle.fail(QStringLiteral("cannot write TIFF strip %1 of page %2").arg(s).arg(page));
            // Frees the written bytes at once, which counts when one batch holds the whole stack.
            // The batch keeps its length, on which the refill test relies.
            strip = {};
        }
        if (!TIFFWriteDirectory(tif)) handle.fail(QStringLiteral("cannot write TIFF page %1").arg(page));
    }
    // Called explicitly so that a failure while finishing the file reaches the caller as a
    // FileIOError.
    handle.close();
}

}  // namespace host::tiff
