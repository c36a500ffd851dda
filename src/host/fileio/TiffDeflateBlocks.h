#pragma once
// Deflate-compressed strips and tiles of a TIFF page, inflated with zlib on all cores and checked
// to their end. libtiff inflates a block only until its rows are full and never reads the
// checksum that ends it, so a damaged block can give wrong pixels without a word; here every
// block must end where its Adler-32 checksum says.

#include "host/fileio/TiffHandle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::tiff {

bool isDeflate(std::uint16_t compression);

struct DeflateBlock {
    std::uint32_t index = 0;       // the strip or tile number in the file
    std::size_t bytes = 0;         // what it inflates to, at most
    std::size_t atLeast = 0;       // what it must inflate to, at the least
    std::uint8_t* into = nullptr;  // where it goes (inflateRawBlocks)
};

// Reads the blocks' raw data (each must be there, no larger than the file) and inflates them on
// all cores into their places. Throws FileIOError naming the first damaged block.
void inflateRawBlocks(const TiffHandle& handle, bool tiled, const std::vector<DeflateBlock>& blocks);

// Checks the blocks of a page that libtiff then decodes itself (a predictor, tiles): each is
// inflated into scratch memory, a batch at a time, and `into` is not used.
void checkRawBlocks(const TiffHandle& handle, bool tiled, std::vector<DeflateBlock> blocks);

}  // namespace host::tiff
