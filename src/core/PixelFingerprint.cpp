#include "core/PixelFingerprint.h"

#include "core/ParallelFor.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace core {

namespace {

// Blocks hashed in parallel; their hashes are hashed in order, so the result does not depend on
// how many threads ran.
constexpr std::size_t kBlockBytes = std::size_t{256} << 10;

std::size_t blockCount(std::size_t total)
{
    return std::max<std::size_t>(1, (total + kBlockBytes - 1) / kBlockBytes);
}

// The element type and shape lead: equal bytes of another layout are another image.
std::vector<std::uint64_t> leadingParts(const NdArray& array, std::size_t blocks)
{
    std::vector<std::uint64_t> parts;
    parts.reserve(blocks + 1 + array.shape().size());
    parts.push_back(static_cast<std::uint64_t>(array.dtype()));
    for (const std::int64_t extent : array.shape()) parts.push_back(static_cast<std::uint64_t>(extent));
    return parts;
}

std::uint64_t hashOfParts(const std::vector<std::uint64_t>& parts)
{
    return XXH3_64bits(parts.data(), parts.size() * sizeof(std::uint64_t));
}

thread_local DecodeFingerprint* openRead = nullptr;

}  // namespace

std::uint64_t pixelFingerprint(const NdArray& array)
{
    const NdArray contiguous = array.isContiguous() ? array : array.copy();
    const auto* bytes = static_cast<const unsigned char*>(contiguous.data());
    const std::size_t total = contiguous.nbytes();
    const std::size_t blocks = blockCount(total);
    std::vector<std::uint64_t> parts = leadingParts(contiguous, blocks);
    const std::size_t lead = parts.size();
    parts.resize(lead + blocks);
    std::uint64_t* blockHashes = parts.data() + lead;
    parallelFor(cv::Range(0, static_cast<int>(blocks)), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const std::size_t begin = static_cast<std::size_t>(b) * kBlockBytes;
            const std::size_t length = begin < total ? std::min(kBlockBytes, total - begin) : 0;
            blockHashes[b] = XXH3_64bits(bytes + begin, length);
        }
    });
    return hashOfParts(parts);
}

// The blocks of one array, hashed as they are filled: by a thread of its own for arrays of several
// blocks, inline for smaller ones. The decoder's thread hashes whatever is left once the last byte is
// in, so a helper that got no core meanwhile delays the end by one block at most.
struct PixelFingerprinter::Hashing {
    explicit Hashing(const NdArray& array)
        : array(array), bytes(static_cast<const unsigned char*>(array.data())), total(array.nbytes()),
          parts(leadingParts(array, blockCount(total))), lead(parts.size()), blocks(blockCount(total))
    {
        parts.resize(lead + blocks);
        if (total < 2 * kBlockBytes) return;
        try {
            worker = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to spare: the blocks are hashed inline, as they are filled.
        }
    }
    ~Hashing()
    {
        if (!worker.joinable()) return;
        {
            const std::lock_guard lock(mutex);
            abandoned = true;
        }
        more.notify_one();
        worker.join();
    }

    std::size_t endOf(std::size_t block) const { return std::min(total, (block + 1) * kBlockBytes); }
    void hash(std::size_t block)
    {
        const std::size_t begin = std::min(total, block * kBlockBytes);
        parts[lead + block] = XXH3_64bits(bytes + begin, endOf(block) - begin);
    }
    // Claims the next block whose bytes are all in (with the lock held); none when there is none yet.
    std::optional<std::size_t> claimReady()
    {
        if (next >= blocks || endOf(next) > filled) return std::nullopt;
        return next++;
    }
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            more.wait(lock, [this] { return abandoned || next >= blocks || endOf(next) <= filled; });
            const std::optional<std::size_t> block = abandoned ? std::nullopt : claimReady();
            if (!block) return;
            lock.unlock();
            hash(*block);   // each block's entry is written by the thread that claimed it
            lock.lock();
        }
    }
    void filledTo(std::size_t upTo)
    {
        upTo = std::min(upTo, total);
        const std::unique_lock lock(mutex);
        if (upTo <= filled) return;
        filled = upTo;
        if (worker.joinable()) {
            more.notify_one();
            return;
        }
        while (const std::optional<std::size_t> block = claimReady()) hash(*block);
    }
    bool complete()
    {
        const std::lock_guard lock(mutex);
        return filled == total;
    }
    std::uint64_t value()
    {
        CV_Assert(complete());
        for (;;) {
            std::optional<std::size_t> block;
            {
                const std::lock_guard lock(mutex);
                block = claimReady();
            }
            if (!block) break;
            hash(*block);
        }
        if (worker.joinable()) worker.join();   // it ends after the block it holds, if any
        return hashOfParts(parts);
    }

    const NdArray array;   // holds the buffer while it is read
    const unsigned char* const bytes;
    const std::size_t total;
    std::vector<std::uint64_t> parts;   // element type, shape, then the hash of each block
    const std::size_t lead;
    const std::size_t blocks;
    std::size_t next = 0;     // the first block nobody has claimed
    std::size_t filled = 0;
    bool abandoned = false;
    std::mutex mutex;
    std::condition_variable more;
    std::thread worker;
};

PixelFingerprinter::PixelFingerprinter(const NdArray& array)
{
    CV_Assert(array.isContiguous());
    hashing_ = std::make_unique<Hashing>(array);
}

PixelFingerprinter::~PixelFingerprinter() = default;

void PixelFingerprinter::filledTo(std::size_t bytes)
{
    hashing_->filledTo(bytes);
}

bool PixelFingerprinter::complete() const
{
    return hashing_->complete();
}

std::uint64_t PixelFingerprinter::value()
{
    return hashing_->value();
}

DecodeFingerprint::DecodeFingerprint() : outer_(openRead)
{
    openRead = this;
}

DecodeFingerprint::~DecodeFingerprint()
{
    openRead = outer_;
}

std::optional<std::uint64_t> DecodeFingerprint::noted(const NdArray& decoded) const
{
    if (array_ && decoded.sharesBufferWith(*array_) && decoded.data() == array_->data() &&
        decoded.dtype() == array_->dtype() && decoded.shape() == array_->shape() && decoded.isContiguous())
        return value_;
    return std::nullopt;
}

std::uint64_t DecodeFingerprint::of(const NdArray& decoded) const
{
    if (const std::optional<std::uint64_t> value = noted(decoded)) return *value;
    return pixelFingerprint(decoded);
}

bool DecodeFingerprint::wanted()
{
    return openRead != nullptr;
}

void DecodeFingerprint::noteDecoded(const NdArray& array, std::uint64_t value)
{
    if (!openRead) return;
    openRead->array_ = array;
    openRead->value_ = value;
}

void DecodeFingerprint::forgetDecoded()
{
    if (openRead) openRead->array_.reset();
}

}  // namespace core
