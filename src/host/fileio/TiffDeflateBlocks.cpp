/*
 * Inflates or checks deflate strips and tiles in two stages: raw bytes are fetched through libtiff
 * block by block, then handed to the inflater together. Checking takes the same path with scratch
 * memory as the destination, in batches that limit what is held at once. Callers set each block's
 * number and sizes, and its destination when they want the pixels.
 */
#include "host/fileio/TiffDeflateBlocks.h"

#include "host/fileio/FileIODeflate.h"
#include "host/fileio/FileIOError.h"

namespace host::tiff {

namespace {

// Scratch memory that a check of blocks holds at a time.
constexpr std::size_t kCheckBatchBytes = std::size_t{32} << 20;

QString blockName(bool tiled, std::uint32_t index)
{
    return tiled ? QStringLiteral("tile %1").arg(index) : QStringLiteral("strip %1").arg(index);
}

}  // namespace

bool isDeflate(std::uint16_t compression)
{
    return compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
}

void inflateRawBlocks(const TiffHandle& handle, bool tiled, const std::vector<DeflateBlock>& blocks)
{
    TIFF* tif = handle.get();
    std::vector<std::vector<std::uint8_t>> raw(blocks.size());
    std::vector<std::span<const std::uint8_t>> streams;
    std::vector<std::span<std::uint8_t>> destinations;
    std::vector<std::size_t> atLeast;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const DeflateBlock& block = blocks[k];
        const std::uint64_t count = TIFFGetStrileByteCount(tif, block.index);
        // The count comes from the file, so it is bounded by the file's size before memory is
        // allocated for it.
        if (count == 0 || count > handle.sourceSize())
            handle.fail(QStringLiteral("the TIFF data of %1 is missing or damaged").arg(blockName(tiled, block.index)));
        raw[k].resize(static_cast<std::size_t>(count));
        const tmsize_t got = tiled ? TIFFReadRawTile(tif, block.index, raw[k].data(), static_cast<tmsize_t>(count))
                                   : TIFFReadRawStrip(tif, block.index, raw[k].data(), static_cast<tmsize_t>(count));
        if (got != static_cast<tmsize_t>(count))
            handle.fail(QStringLiteral("the TIFF data of %1 is damaged or cut short").arg(blockName(tiled, block.index)));
        streams.emplace_back(raw[k]);
        destinations.emplace_back(block.into, block.bytes);
        atLeast.push_back(block.atLeast);
    }
    deflate::inflateBlocks(streams, destinations, tiled ? "TIFF tile data" : "TIFF strip data", atLeast);
}

void checkRawBlocks(const TiffHandle& handle, bool tiled, std::vector<DeflateBlock> blocks)
{
    std::vector<std::uint8_t> scratch;
    for (std::size_t first = 0; first < blocks.size();) {
        std::size_t bytes = 0, last = first;
        // The first block is taken whatever its size, so one above the limit gets a batch of its
        // own and the loop moves on. Blocks of 20, 10 and 5 MiB give 20 + 10 = 30, then 5 alone,
        // since 35 exceeds 32.
        while (last < blocks.size() && (last == first || bytes + blocks[last].bytes <= kCheckBatchBytes))
            bytes += blocks[last++].bytes;
        // Sized before pointers into it are taken, because growing may move the memory.
        scratch.resize(bytes);
        std::size_t offset = 0;
        for (std::size_t k = first; k < last; ++k) {
            blocks[k].into = scratch.data() + offset;
            offset += blocks[k].bytes;
        }
        inflateRawBlocks(handle, tiled, {blocks.begin() + static_cast<std::ptrdiff_t>(first), blocks.begin() + static_cast<std::ptrdiff_t>(last)});
        first = last;
    }
}

}  // namespace host::tiff
