/*
 * Compresses and inflates data as independent zlib blocks spread over the cores. compressArray
 * cuts an array's bytes into chunks for compressBlocks; decompressArrays checks the declared sizes
 * of all its arrays against the data present, and only then allocates them and inflates their
 * blocks in one parallel run. Each piece of a parallel range has its own zlib stream, and each
 * block writes to its own slot or byte range, so the results need no lock.
 */
#include "host/fileio/FileIODeflate.h"

#include "host/fileio/FileIOError.h"

#include "core/ParallelFor.h"

#include <opencv2/core/utility.hpp>
#include <zlib.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>

namespace host::deflate {

namespace {

// One zlib stream for many blocks, reset between them: a stream's set-up (its state and window,
// tens of kilobytes) would otherwise cost more than a small block itself.
class Deflater {
public:
    Deflater()
    {
        // Z_RLE looks only for repeats of the preceding byte, which costs far less time than a
        // full match search and suits data with long runs. The result is still an ordinary zlib
        // stream that Inflater reads without knowing the strategy.
        if (deflateInit2(&stream_, 6, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&stream_); }
    // A copy would share zlib's internal state, and both destructors would free it.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    Bytes compress(std::span<const std::uint8_t> block)
    {
        // Keeps the allocated state and settings but sets total_out back to zero, which the resize
        // below relies on.
        deflateReset(&stream_);
        // Room for the worst case, so that a single Z_FINISH call can complete the stream; any
        // result but Z_STREAM_END is therefore an error.
        Bytes out(deflateBound(&stream_, static_cast<uLong>(block.size())));
        stream_.next_in = const_cast<Bytef*>(block.data());
        stream_.avail_in = static_cast<uInt>(block.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        const int result = ::deflate(&stream_, Z_FINISH);
        out.resize(stream_.total_out);
        out.shrink_to_fit();  // deflateBound is about the block's own size: keep only what it compressed to
        if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
        return out;
    }

private:
    z_stream stream_{};
};

// Failures come back as text rather than exceptions, so that inflateBlocks can add the number of
// the block.
class Inflater {
public:
    Inflater()
    {
        if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Empty when the stream inflated to the destination (at least `atLeast` bytes of it) and ended
    // with its checksum right, otherwise the reason.
    std::optional<const char*> inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::size_t atLeast)
    {
        // Also clears the error state a damaged block leaves behind, so the worker's next block is
        // judged on its own.
        inflateReset(&stream_);
        stream_.next_in = const_cast<Bytef*>(in.data());
        stream_.avail_in = static_cast<uInt>(in.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        const int result = ::inflate(&stream_, Z_FINISH);
        const auto produced = stream_.total_out;
        if (result == Z_STREAM_END && produced >= atLeast) return std::nullopt;
        // For a destination of 100 bytes that must be filled, a stream of 120 runs out of room
        // (Z_BUF_ERROR) and one of 80 ends early with produced below atLeast. Input that is cut
        // short gives Z_BUF_ERROR as well.
        if (result == Z_STREAM_END || result == Z_BUF_ERROR) return "its compressed data has another length than declared";
        return "its compressed data is damaged";
    }

private:
    z_stream stream_{};
};

// Runs body(i, worker) for i in [0, n) on all cores, with one Worker for each piece of the
// range that a thread takes; the first exception is rethrown here.
template <class Worker, class Body> void parallelFor(std::size_t n, Body body)
{
    std::mutex mutex;
    std::exception_ptr first;
    core::parallelFor(cv::Range(0, static_cast<int>(n)), [&](const cv::Range& range) {
        try {
            // Made inside the try because its constructor may throw, and inside the callback so
            // that no two threads use one stream.
            Worker worker;
            for (int i = range.start; i < range.end; ++i) body(static_cast<std::size_t>(i), worker);
        } catch (...) {
            // An exception ends only its own piece of the range. Which one counts as first depends
            // on thread timing, not on the block index.
            std::lock_guard lock(mutex);
            if (!first) first = std::current_exception();
        }
    });
    if (first) std::rethrow_exception(first);
}

}  // namespace

std::vector<Bytes> compressBlocks(const std::vector<std::span<const std::uint8_t>>& blocks)
{
    // Half the range of uInt leaves room for deflateBound, which exceeds the block's size and must
    // fit avail_out too.
    for (const auto& block : blocks)
        if (block.size() > std::numeric_limits<uInt>::max() / 2) throw std::length_error("block too large to compress");
    // Sized beforehand, so threads assign to separate elements and the vector never reallocates
    // under them.
    std::vector<Bytes> out(blocks.size());
    parallelFor<Deflater>(blocks.size(), [&](std::size_t i, Deflater& deflater) { out[i] = deflater.compress(blocks[i]); });
    return out;
}

void inflateBlocks(const std::vector<std::span<const std::uint8_t>>& streams,
                   const std::vector<std::span<std::uint8_t>>& destinations, const char* what,
                   const std::vector<std::size_t>& atLeast)
{
    // One slot per block, holding a string literal or null. Scanning them in order afterwards
    // reports the lowest failing block, whatever order the threads ran in.
    std::vector<const char*> errors(streams.size(), nullptr);
    parallelFor<Inflater>(streams.size(), [&](std::size_t i, Inflater& inflater) {
        if (streams[i].size() > std::numeric_limits<uInt>::max() || destinations[i].size() > std::numeric_limits<uInt>::max())
            errors[i] = "a block is too large";
        else if (auto error = inflater.inflate(streams[i], destinations[i], atLeast.empty() ? destinations[i].size() : atLeast[i]))
            errors[i] = *error;
    });
    for (std::size_t i = 0; i < errors.size(); ++i)
        if (errors[i])
            throw FileIOError(QStringLiteral("%1, block %2: %3").arg(QString::fromUtf8(what)).arg(i).arg(QString::fromUtf8(errors[i])));
}

std::int64_t checkedByteSize(core::DType dtype, const core::NdArray::Shape& shape)
{
    // Dividing the limit avoids an overflow in the product: 8-byte elements with shape 2^30 x 2^30
    // reach 2^33 after the first dimension, which is above 2^62 / 2^30 = 2^32, so the result is
    // -1. The limit also leaves room for the rounding up in decompressArrays.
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
    // The chunks are cut by plain byte offset, which needs gapless data. This local must outlive
    // `blocks`, whose spans point into it.
    const core::NdArray data = array.contiguous();
    CompressedArray out;
    out.dtype = data.dtype();
    out.shape = data.shape();
    out.chunkBytes = chunkBytes;
    const auto* bytes = static_cast<const std::uint8_t*>(data.data());
    const auto total = static_cast<std::int64_t>(data.nbytes());
    std::vector<std::span<const std::uint8_t>> blocks;
    // With 10 bytes and chunkBytes 4 the blocks are 4, 4 and 2 bytes; an empty array gives none.
    // chunkBytes must be positive for the loop to advance.
    for (std::int64_t offset = 0; offset < total; offset += chunkBytes)
        blocks.emplace_back(bytes + offset, static_cast<std::size_t>(std::min(chunkBytes, total - offset)));
    out.chunks = compressBlocks(blocks);
    return out;
}

core::NdArray decompressArray(core::DType dtype, const core::NdArray::Shape& shape, std::int64_t chunkBytes,
                              const std::vector<std::span<const std::uint8_t>>& chunks)
{
    return decompressArrays({ChunkedArray{dtype, shape, chunkBytes, chunks}}).front();
}

std::vector<core::NdArray> decompressArrays(const std::vector<ChunkedArray>& arrays)
{
    for (const ChunkedArray& a : arrays) {
        const std::int64_t total = checkedByteSize(a.dtype, a.shape);
        if (total < 0) throw FileIOError(QStringLiteral("an array has an impossible shape %1").arg(core::NdArray::shapeText(a.shape)));
        if (a.chunkBytes <= 0 || a.chunkBytes > (std::int64_t{1} << 31))
            throw FileIOError(QStringLiteral("an array has an invalid chunk size %1").arg(a.chunkBytes));
        // Rounds up: 10 bytes in chunks of 4 need (10 + 3) / 4 = 3 blocks. The count must match
        // exactly, as streams and destinations are paired by index across all arrays and one
        // missing block would shift every later one.
        const std::int64_t expectedChunks = (total + a.chunkBytes - 1) / a.chunkBytes;
        if (static_cast<std::int64_t>(a.chunks.size()) != expectedChunks)
            throw FileIOError(QStringLiteral("an array of shape %1 has %2 data blocks instead of %3")
                                  .arg(core::NdArray::shapeText(a.shape)).arg(a.chunks.size()).arg(expectedChunks));
        // Compares each chunk's declared size with what its compressed bytes could yield at most,
        // so that a tiny file cannot cause a huge allocation below.
        for (std::int64_t i = 0; i < expectedChunks; ++i) {
            const auto want = static_cast<std::uint64_t>(std::min(a.chunkBytes, total - i * a.chunkBytes));
            if (want > a.chunks[static_cast<std::size_t>(i)].size() * kMaxInflateRatio + 64)
                throw FileIOError(QStringLiteral("an array of shape %1 claims more data than its file holds")
                                      .arg(core::NdArray::shapeText(a.shape)));
        }
    }
    std::vector<core::NdArray> out;
    out.reserve(arrays.size());
    std::vector<std::span<const std::uint8_t>> streams;
    std::vector<std::span<std::uint8_t>> destinations;
    for (const ChunkedArray& a : arrays) {
        out.push_back(core::NdArray::forOverwrite(a.dtype, a.shape));   // every chunk fills its bytes, or the read fails
        auto* bytes = static_cast<std::uint8_t*>(out.back().data());
        const auto total = static_cast<std::int64_t>(out.back().nbytes());
        streams.insert(streams.end(), a.chunks.begin(), a.chunks.end());
        for (std::int64_t offset = 0; offset < total; offset += a.chunkBytes)
            destinations.emplace_back(bytes + offset, static_cast<std::size_t>(std::min(a.chunkBytes, total - offset)));
    }
    // The block number in an error counts across all arrays: after an array of 3 blocks, the next
    // array's first block is number 3.
    inflateBlocks(streams, destinations, "array data");
    return out;
}

}  // namespace host::deflate
