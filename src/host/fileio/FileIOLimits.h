#pragma once
// What a file may make the readers allocate: no more than its own size times the most that one
// byte of it can stand for, whatever its header or its structure claims.

#include <cstdint>

namespace host::limits {

// Far beyond any real label map or image page (64 GiB), and the cap of every budget below.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 36;
// Pages of a TIFF that are read (and written: a larger stack would be saved but never read back).
constexpr std::int64_t kMaxTiffPages = std::int64_t{1} << 16;
// Room for headers and small files.
constexpr std::uint64_t kSlackBytes = std::uint64_t{1} << 20;

// Bytes that a file of `fileBytes` may decode to when one byte of it stands for at most `expansion`.
constexpr std::uint64_t decodedBudget(std::uint64_t fileBytes, std::uint64_t expansion)
{
    if (expansion != 0 && fileBytes > (kMaxDecodedBytes - kSlackBytes) / expansion) return kMaxDecodedBytes;
    return fileBytes * expansion + kSlackBytes;
}

}  // namespace host::limits
