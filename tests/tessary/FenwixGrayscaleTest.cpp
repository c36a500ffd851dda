// The view's grayscale step: BT.709 luma per dtype with its rounding, and the shapes that pass through.

#include "tessary/views/GrayscaleConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using core::DType;
using core::NdArray;
using tessary::is_multichannel_image;
using tessary::to_grayscale_image;

namespace {

// A 1 x 1 pixel with the given channel values, in `dtype`.
NdArray pixel(DType dtype, std::vector<double> channels)
{
    // The values go in as Float64 and astype() casts the whole pixel at the end, so one helper
    // serves each dtype in the case table. A double holds integers exactly only up to 2^53, so the
    // UInt64 check further down fills its array directly.
    NdArray f(DType::Float64, {1, 1, static_cast<std::int64_t>(channels.size())});
    for (std::size_t c = 0; c < channels.size(); ++c) f.at<double>({0, 0, static_cast<std::int64_t>(c)}) = channels[c];
    return f.astype(dtype);
}

}  // namespace

TEST(FenwixGrayscale, LumaPerDtype)
{
    // The weights are 0.2126, 0.7152 and 0.0722, and integer results round to nearest: pure green
    // gives 0.7152 * 255 = 182.376, so 182; red gives 54.213, so 54; blue gives 18.411, so 18. The
    // RGBA row has alpha 0 and must match the first row's 19.
    struct Case {
        const char* what;
        DType dtype;
        std::vector<double> rgb;
        double expected;
    } cases[] = {
        {"u8 (10, 20, 30): luma 18.596 rounds to 19", DType::UInt8, {10, 20, 30}, 19},
        {"u8 white stays 255", DType::UInt8, {255, 255, 255}, 255},
        {"u8 pure green", DType::UInt8, {0, 255, 0}, 182},
        {"u8 pure red", DType::UInt8, {255, 0, 0}, 54},
        {"u8 pure blue", DType::UInt8, {0, 0, 255}, 18},
        {"i16 minimum keeps its range", DType::Int16, {-32768, -32768, -32768}, -32768},
        {"i16 maximum is clipped, not wrapped", DType::Int16, {32767, 32767, 32767}, 32767},
        {"u16 (1000, 2000, 3000): luma 1859.6 rounds to 1860", DType::UInt16, {1000, 2000, 3000}, 1860},
        {"i32 (0, 0, 7): luma 0.5054 rounds to 1", DType::Int32, {0, 0, 7}, 1},
        {"RGBA ignores alpha", DType::UInt8, {10, 20, 30, 0}, 19},
        {"bool any channel set", DType::Bool, {0, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        const auto gray = to_grayscale_image(pixel(c.dtype, c.rgb));
        // ASSERT rather than EXPECT, because the next lines dereference the optional.
        ASSERT_TRUE(gray.has_value()) << c.what;
        EXPECT_EQ(gray->dtype(), c.dtype) << c.what;
        EXPECT_EQ(gray->shape(), (NdArray::Shape{1, 1})) << c.what;
        EXPECT_EQ(gray->value({0, 0}), c.expected) << c.what;
    }

    // The largest u64 has a luma that rounds above the type's range: clipped, not wrapped to 0.
    NdArray u64(DType::UInt64, {1, 1, 3});
    // 2^64 - 1 has no exact double. The nearest one is 2^64, one past the largest UInt64, so a
    // luma computed in double lands just outside the range.
    for (int ch = 0; ch < 3; ++ch) u64.at<std::uint64_t>({0, 0, ch}) = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(to_grayscale_image(u64)->at<std::uint64_t>({0, 0}), std::numeric_limits<std::uint64_t>::max());
}

TEST(FenwixGrayscale, FloatsKeepTheirTypeUnroundedAndUnclipped)
{
    const auto f32 = to_grayscale_image(pixel(DType::Float32, {0.1, 0.2, 0.3}));
    EXPECT_EQ(f32->dtype(), DType::Float32);
    // The f suffixes matter: the pixel was narrowed to Float32 first, while the sum is formed in
    // double and narrowed once at the end.
    EXPECT_FLOAT_EQ(f32->at<float>({0, 0}), static_cast<float>((0.2126 * 0.1f + 0.7152 * 0.2f) + 0.0722 * 0.3f));
    // The sum is 212600 - 2145600 + 505400 = -1427600, which must come back negative and far
    // outside any 0 to 255 range.
    const auto big = to_grayscale_image(pixel(DType::Float32, {1e6, -3e6, 7e6}));
    EXPECT_FLOAT_EQ(big->at<float>({0, 0}), static_cast<float>((0.2126 * 1e6 + 0.7152 * -3e6) + 0.0722 * 7e6));
    const auto f64 = to_grayscale_image(pixel(DType::Float64, {10, 20, 30}));
    EXPECT_DOUBLE_EQ(f64->at<double>({0, 0}), (0.2126 * 10 + 0.7152 * 20) + 0.0722 * 30);
}

TEST(FenwixGrayscale, ShapesThatPassThrough)
{
    EXPECT_FALSE(to_grayscale_image(std::nullopt).has_value());

    const NdArray flat(DType::UInt16, {4, 5});
    const NdArray line(DType::UInt8, {7});
    const NdArray stack(DType::UInt8, {2, 3, 4, 3});
    const NdArray two(DType::UInt8, {3, 4, 2});
    const NdArray five(DType::Float32, {3, 4, 5});
    // None of these has exactly three axes with a last axis of 1, 3 or 4. The stack ends in 3 but
    // has four axes; the last two have three axes but 2 and 5 channels.
    for (const NdArray* same : {&flat, &line, &stack, &two, &five}) {
        const auto out = to_grayscale_image(*same);
        EXPECT_EQ(out->shape(), same->shape());
        EXPECT_EQ(out->data(), same->data());   // the very same buffer
    }

    NdArray single(DType::Int16, {2, 3, 1});
    // The last element of the 2 x 3 image, so a wrong stride after dropping the channel axis would
    // show up when {1, 2} is read back.
    single.at<std::int16_t>({1, 2, 0}) = -7;
    const auto squeezed = to_grayscale_image(single);
    EXPECT_EQ(squeezed->shape(), (NdArray::Shape{2, 3}));
    EXPECT_TRUE(squeezed->sharesBufferWith(single));
    EXPECT_EQ(squeezed->at<std::int16_t>({1, 2}), -7);
}

TEST(FenwixGrayscale, MultichannelTest)
{
    // Two channels count as multichannel here although to_grayscale_image() returns such an array
    // unchanged, so true does not promise that a conversion will reduce it.
    struct Case {
        std::optional<NdArray> data;
        bool expected;
    } cases[] = {
        {std::nullopt, false},
        {NdArray(DType::UInt8, {4, 4}), false},
        {NdArray(DType::UInt8, {4, 4, 1}), false},
        {NdArray(DType::UInt8, {2, 4, 4, 3}), false},
        {NdArray(DType::UInt8, {4, 4, 2}), true},
        {NdArray(DType::UInt8, {4, 4, 3}), true},
        {NdArray(DType::Float64, {4, 4, 4}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_multichannel_image(c.data), c.expected) << (c.data ? c.data->shapeText().toStdString() : "null");
}
