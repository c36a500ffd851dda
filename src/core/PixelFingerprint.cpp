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

}  // namespace

std::uint64_t pixelFingerprint(const NdArray& array)
{
    const NdArray contiguous = array.isContiguous() ? array : array.copy();
    const auto* bytes = static_cast<const unsigned char*>(contiguous.data());
    const std::size_t total = contiguous.nbytes();
    const std::size_t blocks = std::max<std::size_t>(1, (total + kBlockBytes - 1) / kBlockBytes);

    // The element type and shape lead: equal bytes of another layout are another image.
    std::vector<std::uint64_t> parts(blocks + 1 + contiguous.shape().size());
    std::size_t k = 0;
    parts[k++] = static_cast<std::uint64_t>(contiguous.dtype());
    for (const std::int64_t extent : contiguous.shape()) parts[k++] = static_cast<std::uint64_t>(extent);
    std::uint64_t* blockHashes = parts.data() + k;
    cv::parallel_for_(cv::Range(0, static_cast<int>(blocks)), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const std::size_t begin = static_cast<std::size_t>(b) * kBlockBytes;
            const std::size_t length = begin < total ? std::min(kBlockBytes, total - begin) : 0;
            blockHashes[b] = XXH3_64bits(bytes + begin, length);
        }
    });
    return XXH3_64bits(parts.data(), parts.size() * sizeof(std::uint64_t));
}

}  // namespace core
