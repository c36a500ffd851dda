#pragma once
// zlib compression of many blocks at once, for TIFF strips and for the arrays of our own files.
// Label maps are long runs of equal values, so the run-length strategy of deflate gives the
// smallest files at the highest speed; the output is ordinary deflate that every reader inflates.
// Blocks are compressed and inflated in parallel (OpenCV's thread pool).

#include "core/NdArray.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host::deflate {

using Bytes = std::vector<std::uint8_t>;

// No deflate stream inflates to more than about 1032 times its size; a claim of more is a lie.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Each block as a zlib stream (header, deflate data, Adler-32), in the order given.
std::vector<Bytes> compressBlocks(const std::vector<std::span<const std::uint8_t>>& blocks);

// Inflates each zlib stream into its destination, which it must fill exactly (or, with `atLeast`,
// fill at least atLeast[i] bytes of), ending where its checksum says; throws FileIOError naming
// `what` when a stream is damaged or of another length.
void inflateBlocks(const std::vector<std::span<const std::uint8_t>>& streams,
                   const std::vector<std::span<std::uint8_t>>& destinations, const char* what,
                   const std::vector<std::size_t>& atLeast = {});

// An array's C-order bytes cut into chunks of `chunkBytes` (the last one shorter), each compressed.
struct CompressedArray {
    core::DType dtype = core::DType::UInt8;
    core::NdArray::Shape shape;
    std::int64_t chunkBytes = 0;
    std::vector<Bytes> chunks;
};

constexpr std::int64_t kDefaultChunkBytes = 1 << 20;

CompressedArray compressArray(const core::NdArray& array, std::int64_t chunkBytes = kDefaultChunkBytes);

// Rebuilds an array from its description and chunks. Everything is checked before any allocation:
// the shape, the chunk count and that the chunks can hold the claimed bytes at all.
core::NdArray decompressArray(core::DType dtype, const core::NdArray::Shape& shape, std::int64_t chunkBytes,
                              const std::vector<std::span<const std::uint8_t>>& chunks);

// Many arrays at once, their chunks inflated together on all cores (a file of many small maps costs
// no start of the thread pool per map). Checked as decompressArray checks one.
struct ChunkedArray {
    core::DType dtype = core::DType::UInt8;
    core::NdArray::Shape shape;
    std::int64_t chunkBytes = 0;
    std::vector<std::span<const std::uint8_t>> chunks;
};
std::vector<core::NdArray> decompressArrays(const std::vector<ChunkedArray>& arrays);

// The byte size of an array of this type and shape, or -1 when a dimension is negative or the
// size does not fit in 62 bits.
std::int64_t checkedByteSize(core::DType dtype, const core::NdArray::Shape& shape);

}  // namespace host::deflate
