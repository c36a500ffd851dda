#include "core/PixelFingerprint.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <opencv2/core/utility.hpp>

#include <algorithm>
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
    cv::parallel_for_(cv::Range(0, static_cast<int>(blocks)), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const std::size_t begin = static_cast<std::size_t>(b) * kBlockBytes;
            const std::size_t length = begin < total ? std::min(kBlockBytes, total - begin) : 0;
            blockHashes[b] = XXH3_64bits(bytes + begin, length);
        }
    });
    return hashOfParts(parts);
}

PixelFingerprinter::PixelFingerprinter(const NdArray& array)
    : bytes_(static_cast<const unsigned char*>(array.data())), total_(array.nbytes()),
      parts_(leadingParts(array, blockCount(array.nbytes())))
{
    CV_Assert(array.isContiguous());
}

void PixelFingerprinter::filledTo(std::size_t bytes)
{
    bytes = std::min(bytes, total_);
    while (hashed_ < total_ && (bytes - hashed_ >= kBlockBytes || bytes == total_)) {
        const std::size_t length = std::min(kBlockBytes, total_ - hashed_);
        parts_.push_back(XXH3_64bits(bytes_ + hashed_, length));
        hashed_ += length;
    }
}

std::uint64_t PixelFingerprinter::value() const
{
    CV_Assert(complete());
    if (total_ > 0) return hashOfParts(parts_);
    std::vector<std::uint64_t> parts = parts_;   // an empty array still counts one (empty) block
    parts.push_back(XXH3_64bits(bytes_, 0));
    return hashOfParts(parts);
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
