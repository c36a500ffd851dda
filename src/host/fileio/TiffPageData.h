#pragma once
// One TIFF page as its tags lay it out (PageInfo) and its samples, decoded by libtiff strip by
// strip or tile by tile into an array; deflate blocks are checked to their end on the way
// (TiffDeflateBlocks.h). The caller checks what a page claims against its file before anything
// is allocated for it (TiffReader.cpp).

#include "core/NdArray.h"
#include "host/fileio/TiffHandle.h"

#include <cstdint>
#include <optional>

namespace host::tiff {

struct PageInfo {
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
    bool tiled = false;
    std::uint32_t tileWidth = 0, tileHeight = 0, rowsPerStrip = 0;
    bool alphaFourth = false;  // the 4th sample of an RGB page is alpha
};

// The current page's; throws FileIOError for a page without pixels or samples.
PageInfo pageInfo(const TiffHandle& handle);

// The element type that the page's samples are read in as they are (8 to 64 bits, integer or
// floating point); none for other sizes.
std::optional<core::DType> directType(const PageInfo& p);

// The page's samples as H x W, or H x W x samples with the planes interleaved, of directType(p).
core::NdArray readSamples(const TiffHandle& handle, const PageInfo& p);

// One sample of 1, 2 or 4 bits (a mask, a small palette): read as H x W uint8, each pixel the value
// the file stores, whatever its photometric interpretation says it looks like.
bool isPacked(const PageInfo& p);
core::NdArray readPackedSamples(const TiffHandle& handle, const PageInfo& p);

}  // namespace host::tiff
