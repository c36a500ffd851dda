#include "core/NdArray.h"
#include "core/PixelBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

using core::DType;
using core::NdArray;
namespace buffers = core::pixel_buffers;

namespace {

// Sets the kept limit for one test and empties what earlier tests left.
class PixelBuffers : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = buffers::keptLimit();
        buffers::setKeptLimit(0);
        buffers::setKeptLimit(std::size_t{64} << 20);
    }
    void TearDown() override { buffers::setKeptLimit(previous_); }

private:
    std::size_t previous_ = 0;
};

constexpr std::int64_t kSide = 1024;   // a 1024 x 1024 uint16 image: 2 MB, a block that is kept

bool allZero(const NdArray& a)
{
    const auto* bytes = static_cast<const std::uint8_t*>(a.data());
    return std::all_of(bytes, bytes + a.nbytes(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

TEST_F(PixelBuffers, AGivenBackImageIsDecodedIntoAgainButNeverHandedOutAsZeros)
{
    const void* first = nullptr;
    {
        NdArray image = NdArray::forOverwrite(DType::UInt16, {kSide, kSide});
        std::memset(image.data(), 0xab, image.nbytes());
        first = image.data();
    }
    EXPECT_EQ(buffers::keptBytes(), std::size_t{kSide * kSide * 2});

    // A zero-filled array of that size is fresh storage: the other image's pixels never show in it.
    const NdArray zeros(DType::UInt16, {kSide, kSide});
    EXPECT_NE(zeros.data(), first);
    EXPECT_TRUE(allZero(zeros));

    // Another size does not take it; the same size does, and a copy into it is whole.
    const NdArray other = NdArray::forOverwrite(DType::UInt8, {kSide, kSide});
    EXPECT_NE(other.data(), first);
    NdArray source(DType::UInt16, {kSide, kSide});
    source.ptr<std::uint16_t>()[7] = 7;
    const NdArray copy = source.copy();
    EXPECT_EQ(copy.data(), first);
    EXPECT_EQ(copy.ptr<std::uint16_t>()[7], 7);
    EXPECT_EQ(copy.ptr<std::uint16_t>()[8], 0);
    EXPECT_EQ(buffers::keptBytes(), 0u);
}

TEST_F(PixelBuffers, KeptBlocksStayWithinTheLimitTheOldestGoingFirst)
{
    const std::size_t block = kSide * kSide * 2;
    buffers::setKeptLimit(2 * block);
    const void* oldest = nullptr;
    {
        NdArray a = NdArray::forOverwrite(DType::UInt16, {kSide, kSide});
        NdArray b = NdArray::forOverwrite(DType::UInt16, {kSide, kSide});
        NdArray c = NdArray::forOverwrite(DType::UInt16, {kSide, kSide});
        oldest = a.data();
        a = NdArray();   // given back first: the one dropped when the third comes back
        (void)b;
        (void)c;
    }
    EXPECT_EQ(buffers::keptBytes(), 2 * block);
    const NdArray again = NdArray::forOverwrite(DType::UInt16, {kSide, kSide});
    EXPECT_NE(again.data(), oldest);

    // Small arrays are plain heap blocks, never kept; a limit of 0 gives every block back at once.
    { const NdArray small(DType::UInt8, {16, 16}); }
    EXPECT_EQ(buffers::keptBytes(), block);
    buffers::setKeptLimit(0);
    EXPECT_EQ(buffers::keptBytes(), 0u);
    { const NdArray image = NdArray::forOverwrite(DType::UInt16, {kSide, kSide}); }
    EXPECT_EQ(buffers::keptBytes(), 0u);
}
