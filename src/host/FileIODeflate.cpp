/*
 * Compresses an array's bytes in fixed-size chunks, each an independent zlib stream, and restores
 * them. Independent streams let the chunks run in parallel, and the offset of each one follows
 * from the chunk size alone. Reading first checks the declared shape, chunk size and chunk count
 * against the data at hand, then allocates the array and inflates every chunk straight into its
 * place. The same chunk size must therefore be used on both sides.
 */
#include "host/FileIODeflate.h"

#include "host/FileIOError.h"

#include <opencv2/core/utility.hpp>
#include <zlib.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>

namespace host::deflate {

namespace {

// Compresses one block in a single call: deflateBound() gives an output size that is enough for
// the whole stream, so any result but Z_STREAM_END is an error. The size must fit zlib's uInt
// counters, which compressBlocks() checks beforehand.
Bytes compressOne(std::span<const std::uint8_t> block)
{
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) throw std::bad_alloc();
    Bytes out(deflateBound(&stream, static_cast<uLong>(block.size())));
    stream.next_in = const_cast<Bytef*>(block.data());
    stream.avail_in = static_cast<uInt>(block.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = ::deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    out.shrink_to_fit();  // deflateBound is about the block's own size: keep only what it compressed to
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

// Empty when the stream inflated to exactly the destination, otherwise the reason.
std::optional<const char*> inflateOne(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return "out of memory";
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const auto produced = stream.total_out;
    inflateEnd(&stream);
    if (result == Z_STREAM_END && produced == out.size()) return std::nullopt;
    // Z_BUF_ERROR means the output filled up or the input ran out before the stream ended;
    // Z_STREAM_END here means it ended with fewer bytes than the destination holds.
    if (result == Z_STREAM_END || result == Z_BUF_ERROR) return "its compressed data has another length than declared";
    return "its compressed data is damaged";
}

// Runs body(i) for i in [0, n) on OpenCV's pool; the first exception is rethrown here.
template <class Body> void parallelFor(std::size_t n, Body body)
{
    // Exceptions are caught inside the worker, so the other indices still run. The one kept is the
    // first in time, not the one with the lowest index.
    std::mutex mutex;
    std::exception_ptr first;
    cv::parallel_for_(cv::Range(0, static_cast<int>(n)), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            try {
                body(static_cast<std::size_t>(i));
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!first) first = std::current_exception();
            }
        }
    });
    if (first) std::rethrow_exception(first);
}

}  // namespace

std::vector<Bytes> compressBlocks(const std::vector<std::span<const std::uint8_t>>& blocks)
{
    // Half of uInt's range leaves room for the output buffer, which deflateBound() makes slightly
    // larger than the block and which must fit avail_out too.
    for (const auto& block : blocks)
        if (block.size() > std::numeric_limits<uInt>::max() / 2) throw std::length_error("block too large to compress");
    std::vector<Bytes> out(blocks.size());
    parallelFor(blocks.size(), [&](std::size_t i) { out[i] = compressOne(blocks[i]); });
    return out;
}

void inflateBlocks(const std::vector<std::span<const std::uint8_t>>& streams,
                   const std::vector<std::span<std::uint8_t>>& destinations, const char* what)
{
    // Each index writes only its own slot, so no lock is needed. There must be a destination for
    // every stream, as both lists are read with the same index.
    std::vector<const char*> errors(streams.size(), nullptr);
    parallelFor(streams.size(), [&](std::size_t i) {
        if (streams[i].size() > std::numeric_limits<uInt>::max() || destinations[i].size() > std::numeric_limits<uInt>::max())
            errors[i] = "a block is too large";
        else if (auto error = inflateOne(streams[i], destinations[i]))
            errors[i] = *error;
    });
    // Scanning in order reports the lowest failing block, whatever order the threads finished in.
    for (std::size_t i = 0; i < errors.size(); ++i)
        if (errors[i])
            throw FileIOError(QStringLiteral("%1, block %2: %3").arg(QString::fromUtf8(what)).arg(i).arg(QString::fromUtf8(errors[i])));
}

// Returns -1 for a negative dimension or a size above 2^62. Dividing the limit before multiplying
// keeps the product from overflowing: with 8-byte elements and a dimension of 2^60, 8 is more than
// 2^62 / 2^60 = 4, so it is refused.
std::int64_t checkedByteSize(core::DType dtype, const core::NdArray::Shape& shape)
{
    constexpr std::int64_t limit = std::int64_t{1} << 62;
    std::int64_t bytes = static_cast<std::int64_t>(core::dtypeSize(dtype));
    for (std::int64_t d : shape) {
        if (d < 0) return -1;
        if (d != 0 && bytes > limit / d) return -1;
        bytes *= d;
    }
    return bytes;
}

CompressedArray compressArray(const core::NdArray& array, std::int64_t chunkBytes)
{
    // The chunks are cut from one gapless run of memory, and the spans point into this local
    // array, so it has to live until compressBlocks() returns. chunkBytes must be positive, as the
    // loop advances by it.
    const core::NdArray data = array.contiguous();
    CompressedArray out;
    out.dtype = data.dtype();
    out.shape = data.shape();
    out.chunkBytes = chunkBytes;
    const auto* bytes = static_cast<const std::uint8_t*>(data.data());
    const auto total = static_cast<std::int64_t>(data.nbytes());
    std::vector<std::span<const std::uint8_t>> blocks;
    for (std::int64_t offset = 0; offset < total; offset += chunkBytes)
        blocks.emplace_back(bytes + offset, static_cast<std::size_t>(std::min(chunkBytes, total - offset)));
    out.chunks = compressBlocks(blocks);
    return out;
}

core::NdArray decompressArray(core::DType dtype, const core::NdArray::Shape& shape, std::int64_t chunkBytes,
                              const std::vector<std::span<const std::uint8_t>>& chunks)
{
    const std::int64_t total = checkedByteSize(dtype, shape);
    if (total < 0) throw FileIOError(QStringLiteral("an array has an impossible shape %1").arg(core::NdArray::shapeText(shape)));
    if (chunkBytes <= 0 || chunkBytes > (std::int64_t{1} << 31))
        throw FileIOError(QStringLiteral("an array has an invalid chunk size %1").arg(chunkBytes));
    // Rounded up: 10 bytes in chunks of 4 make 3 chunks, of 4, 4 and 2 bytes. An empty array has
    // none.
    const std::int64_t expectedChunks = (total + chunkBytes - 1) / chunkBytes;
    if (static_cast<std::int64_t>(chunks.size()) != expectedChunks)
        throw FileIOError(QStringLiteral("an array of shape %1 has %2 data blocks instead of %3")
                              .arg(core::NdArray::shapeText(shape)).arg(chunks.size()).arg(expectedChunks));
    // A small file can declare a huge shape, so each chunk's compressed size must make its
    // declared size plausible before the array is allocated. The 64 extra bytes give very short
    // chunks some slack.
    for (std::int64_t i = 0; i < expectedChunks; ++i) {
        const auto want = static_cast<std::uint64_t>(std::min(chunkBytes, total - i * chunkBytes));
        if (want > chunks[static_cast<std::size_t>(i)].size() * kMaxInflateRatio + 64)
            throw FileIOError(QStringLiteral("an array of shape %1 claims more data than its file holds")
                                  .arg(core::NdArray::shapeText(shape)));
    }
    core::NdArray array(dtype, shape);
    auto* bytes = static_cast<std::uint8_t*>(array.data());
    std::vector<std::span<std::uint8_t>> destinations;
    // The same cut as in compressArray(), so chunk i is inflated directly to offset i * chunkBytes
    // without a further copy.
    for (std::int64_t offset = 0; offset < total; offset += chunkBytes)
        destinations.emplace_back(bytes + offset, static_cast<std::size_t>(std::min(chunkBytes, total - offset)));
    inflateBlocks(chunks, destinations, "array data");
    return array;
}

}  // namespace host::deflate
