/*
 * Checks the array type's rules on shapes, views, casts, equality, OpenCV matrices and errors.
 * Arrays from iota32() hold their own C-order position as value, so an expected number can be
 * worked out from the index and the shape. values() flattens a result into doubles for comparison,
 * and wrap() lets a test choose strides and raw bytes directly. The tests share no arrays, so they
 * can run in any order.
 */
#include "core/Errors.h"
#include "core/NdArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

using core::DType;
using core::NdArray;

namespace {

// The list must hold as many elements as the shape asks for, and T must match the dtype's element
// layout: only a pointer is passed on, with no length to check against.
template <class T> NdArray arrayOf(DType dtype, NdArray::Shape shape, std::initializer_list<T> values)
{
    return NdArray::fromBytes(dtype, std::move(shape), values.begin());
}

// int32 array whose elements are 0, 1, 2, ... in C order.
NdArray iota32(NdArray::Shape shape)
{
    NdArray a(DType::Int32, std::move(shape));
    std::iota(a.ptr<std::int32_t>(), a.ptr<std::int32_t>() + a.size(), 0);
    return a;
}

// Flattening to one axis lets a single index walk any shape in C order. The shape is lost on the
// way, so tests that care about it compare it separately. Doubles hold whole numbers exactly only
// up to 2^53, beyond that just some of them.
std::vector<double> values(const NdArray& a)
{
    const NdArray flat = a.reshape({a.size()});
    std::vector<double> out;
    for (std::int64_t i = 0; i < flat.size(); ++i) out.push_back(flat.value({i}));
    return out;
}

}  // namespace

TEST(NdArray, ShapeTextFollowsPythonTupleForm)
{
    EXPECT_EQ(NdArray::shapeText({480, 640}), "(480, 640)");
    EXPECT_EQ(NdArray::shapeText({3, 480, 640}), "(3, 480, 640)");
    // One axis keeps the trailing comma that makes it a tuple in Python.
    EXPECT_EQ(NdArray::shapeText({5}), "(5,)");
    EXPECT_EQ(NdArray::shapeText({}), "()");
    EXPECT_EQ(NdArray(DType::Bool, {0, 2}).shapeText(), "(0, 2)");
}

TEST(NdArray, ZeroDimensionalArrayHoldsOneElement)
{
    NdArray scalar(DType::Float64, {});
    EXPECT_EQ(scalar.ndim(), 0);
    // The product over no axes is 1, so the shape {} has one element, reached with the empty
    // index.
    EXPECT_EQ(scalar.size(), 1);
    scalar.at<double>({}) = 7.9;
    EXPECT_EQ(scalar.astype(DType::UInt8).value({}), 7);
    const NdArray squeezed = NdArray(DType::UInt8, {1, 1, 1}).squeeze();
    EXPECT_EQ(squeezed.shapeText(), "()");
    EXPECT_EQ(squeezed.size(), 1);
}

TEST(NdArray, ViewsShareTheBufferAndCopiesDoNot)
{
    NdArray a = iota32({2, 3, 4});
    const NdArray plane = a.plane(1);
    const NdArray channel = a.channel(2);
    const NdArray squeezed = a.reshape({1, 2, 1, 12}).squeeze();
    for (const NdArray* view : {&plane, &channel, &squeezed}) EXPECT_TRUE(view->sharesBufferWith(a));
    EXPECT_EQ(plane.shapeText(), "(3, 4)");
    EXPECT_EQ(channel.shapeText(), "(2, 3)");
    EXPECT_EQ(squeezed.shapeText(), "(2, 12)");

    // This is element 1*12 + 2*4 + 2 = 22 of the buffer. Plane 1 has it at {2, 2}, channel 2 at
    // {1, 2}, and the (2, 12) view at {1, 10}, as 12 + 10 = 22.
    a.at<std::int32_t>({1, 2, 2}) = -5;  // seen through every view
    EXPECT_EQ(plane.value({2, 2}), -5);
    EXPECT_EQ(channel.value({1, 2}), -5);
    EXPECT_EQ(squeezed.value({1, 10}), -5);

    const NdArray copied = plane.copy();
    const NdArray cast = plane.astype(DType::Int32);  // same dtype: still new storage
    // The channel takes every fourth element, so packing it needs new storage.
    const NdArray stridedContiguous = channel.contiguous();
    for (const NdArray* fresh : {&copied, &cast, &stridedContiguous}) EXPECT_FALSE(fresh->sharesBufferWith(a));
    // Plane 1 starts at element 12, and the copies must still hold that 12 after the source has
    // changed.
    a.at<std::int32_t>({1, 0, 0}) = 99;
    EXPECT_EQ(copied.value({0, 0}), 12);
    EXPECT_EQ(cast.value({0, 0}), 12);
}

TEST(NdArray, StridedViewsCopyAndCastInCOrder)
{
    const NdArray a = iota32({2, 3, 4, 2});
    const NdArray channel = a.channel(1);  // strides skip every other element
    ASSERT_FALSE(channel.isContiguous());
    const NdArray inner = channel.plane(1).channel(3);  // shape (3,), stride of 8 elements

    std::vector<double> expected;
    // The last axis has length 2, so its channel 1 holds the odd numbers 1, 3, ... 47.
    for (int i = 0; i < 24; ++i) expected.push_back(2 * i + 1);
    EXPECT_EQ(values(channel.copy()), expected);
    EXPECT_EQ(values(channel.astype(DType::Float32)), expected);
    // Element {1, r, 3, 1} of the source is 24 + 8r + 6 + 1, which gives 31, 39 and 47 for r = 0,
    // 1, 2.
    EXPECT_EQ(values(inner.astype(DType::UInt8)), (std::vector<double>{31, 39, 47}));
    EXPECT_TRUE(channel.equals(channel.copy()));
    EXPECT_FALSE(channel.equals(a.channel(0)));
}

TEST(NdArray, AxesOfLengthOneDoNotBreakContiguity)
{
    std::vector<std::uint8_t> bytes{1, 2, 3, 4};
    auto owner = std::make_shared<std::vector<std::uint8_t>>(bytes);
    // The stride of 1000 is never stepped, because its axis has a single index. A contiguity check
    // that compared it would force a needless copy; asMat() must still point at the owner's
    // memory.
    const NdArray row = NdArray::wrap(DType::UInt8, {1, 4}, {1000, 1}, owner, owner->data());
    EXPECT_TRUE(row.isContiguous());
    EXPECT_EQ(values(row.copy()), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(row.asMat().ptr(), owner->data());
}

TEST(NdArray, AsTypeFollowsNumPyCasts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        NdArray source;
        DType target;
        std::vector<double> expected;
    };
    // Integer casts keep the low bits: 258 - 256 = 2, and -1 gives 255. Floats are cut toward zero
    // first and wrapped afterwards: 300.7 becomes 300 and then 44, -1.5 becomes -1 and then 255,
    // but -0.9 is already 0. To int8, 200 becomes 200 - 256 = -56. NaN is not zero, hence true as
    // a bool. 1e19 lies above the int64 range but within uint64, so a cast by way of int64 would
    // lose it. 16777217 is 2^24 + 1, which a detour through float32 would round.
    const Case cases[] = {
        {"int32 wraps modulo 256", arrayOf<std::int32_t>(DType::Int32, {6}, {0, 1, 2, 258, -1, -256}), DType::UInt8,
         {0, 1, 2, 2, 255, 0}},
        {"int8 negatives wrap", arrayOf<std::int8_t>(DType::Int8, {2}, {-128, -1}), DType::UInt8, {128, 255}},
        {"uint16 keeps the low byte", arrayOf<std::uint16_t>(DType::UInt16, {2}, {65535, 256 + 7}), DType::UInt8,
         {255, 7}},
        {"int64 and uint64 wrap", arrayOf<std::int64_t>(DType::Int64, {2}, {-1, (std::int64_t{1} << 40) + 3}),
         DType::UInt8, {255, 3}},
        {"uint64 max", arrayOf<std::uint64_t>(DType::UInt64, {1}, {~std::uint64_t{0}}), DType::UInt8, {255}},
        {"bool gives 0 and 1", arrayOf<bool>(DType::Bool, {2}, {false, true}), DType::UInt8, {0, 1}},
        {"floats truncate toward zero", arrayOf<double>(DType::Float64, {4}, {1.7, 0.2, -0.9, 255.99}), DType::UInt8,
         {1, 0, 0, 255}},
        {"floats out of range wrap after truncation", arrayOf<double>(DType::Float64, {3}, {256.0, 300.7, -1.5}),
         DType::UInt8, {0, 44, 255}},
        {"NaN, infinities and huge floats give 0", arrayOf<double>(DType::Float64, {4}, {nan, inf, -inf, 1e30}),
         DType::UInt8, {0, 0, 0, 0}},
        {"float32 truncates", arrayOf<float>(DType::Float32, {2}, {2.9f, 254.5f}), DType::UInt8, {2, 254}},
        {"uint8 to int8 wraps", arrayOf<std::uint8_t>(DType::UInt8, {2}, {200, 127}), DType::Int8, {-56, 127}},
        {"to bool is not-zero", arrayOf<double>(DType::Float64, {4}, {0.0, -0.0, 0.5, nan}), DType::Bool,
         {0, 0, 1, 1}},
        {"ints to bool", arrayOf<std::int16_t>(DType::Int16, {3}, {0, -3, 256}), DType::Bool, {0, 1, 1}},
        {"float to int64 truncates", arrayOf<double>(DType::Float64, {2}, {-2.7, 2.7}), DType::Int64, {-2, 2}},
        {"float beyond int64 to uint64", arrayOf<double>(DType::Float64, {1}, {1e19}), DType::UInt64, {1e19}},
        {"int to float", arrayOf<std::int32_t>(DType::Int32, {2}, {-7, 16777217}), DType::Float64, {-7, 16777217}},
    };
    for (const auto& c : cases) {
        const NdArray out = c.source.astype(c.target);
        EXPECT_EQ(out.dtype(), c.target) << c.what;
        EXPECT_EQ(out.shape(), c.source.shape()) << c.what;
        EXPECT_EQ(values(out), c.expected) << c.what;
    }
}

TEST(NdArray, BoolBytesOtherThanOneStillReadAsTrue)
{
    // Wrapped memory can hold bool bytes other than 0 and 1. Casts, reads and equals() all have to
    // normalise them, or 2 and 255 would differ from a plain true.
    auto owner = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 2, 255});
    const NdArray flags = NdArray::wrap(DType::Bool, {3}, {1}, owner, owner->data());
    EXPECT_EQ(values(flags.astype(DType::UInt8)), (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(values(flags), (std::vector<double>{0, 1, 1}));
    EXPECT_TRUE(flags.equals(arrayOf<bool>(DType::Bool, {3}, {false, true, true})));
}

TEST(NdArray, EqualsComparesValuesNotBytes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The two zeros differ in their sign bit yet are equal, while a NaN has the same bits and is
    // unequal to itself: a byte comparison would get both wrong.
    EXPECT_TRUE(arrayOf<double>(DType::Float64, {1}, {-0.0}).equals(arrayOf<double>(DType::Float64, {1}, {0.0})));
    EXPECT_FALSE(arrayOf<double>(DType::Float64, {1}, {nan}).equals(arrayOf<double>(DType::Float64, {1}, {nan})));
    EXPECT_FALSE(NdArray(DType::UInt8, {2}).equals(NdArray(DType::Int8, {2})));
    // Both hold two elements, but a different shape alone makes arrays unequal.
    EXPECT_FALSE(NdArray(DType::UInt8, {2, 1}).equals(NdArray(DType::UInt8, {2})));
}

TEST(NdArray, AsMatViewsPlanesAndRefusesStridedColumns)
{
    NdArray stack(DType::UInt16, {3, 4, 5});
    const NdArray plane = stack.plane(2);
    cv::Mat mat = plane.asMat();
    EXPECT_EQ(mat.type(), CV_16UC1);
    EXPECT_EQ(mat.rows, 4);
    EXPECT_EQ(mat.cols, 5);
    mat.at<std::uint16_t>(3, 4) = 4242;  // writes into the stack
    EXPECT_EQ(stack.value({2, 3, 4}), 4242);

    NdArray rgb(DType::UInt8, {4, 6, 3});
    rgb.at<std::uint8_t>({1, 2, 1}) = 9;
    EXPECT_EQ(rgb.asMat().type(), CV_8UC3);
    EXPECT_EQ(rgb.plane(1).asMat().type(), CV_8UC1);  // (6, 3) seen as 6 rows of 3
    const NdArray green = rgb.channel(1);
    // Neighbouring values of one channel lie 3 bytes apart. A matrix can have a gap between rows
    // but not between columns, so the channel must be packed by contiguous() first.
    EXPECT_THROW(green.asMat(), core::ValueError);
    const NdArray greenCopy = green.contiguous();
    const cv::Mat greenMat = greenCopy.asMat();
    EXPECT_EQ(greenMat.at<std::uint8_t>(1, 2), 9);

    // Rows of a sub-block keep their stride.
    const NdArray rows = iota32({6, 4}).reshape({3, 2, 4}).plane(1);
    // Block 1 is rows 2 and 3 of the 6 by 4 array, so its {1, 3} is 3*4 + 3 = 15.
    EXPECT_EQ(rows.asMat().at<std::int32_t>(1, 3), 15);

    // An unsupported dtype raises TypeError; one axis, or a last axis of 5, raises ValueError.
    EXPECT_THROW(NdArray(DType::Int64, {2, 2}).asMat(), core::TypeError);
    EXPECT_THROW(NdArray(DType::UInt8, {4}).asMat(), core::ValueError);
    EXPECT_THROW(NdArray(DType::UInt8, {2, 2, 5}).asMat(), core::ValueError);
}

TEST(NdArray, FromMatCopiesRegionsOfInterest)
{
    cv::Mat big(4, 5, CV_16SC1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) big.at<std::int16_t>(r, c) = static_cast<std::int16_t>(-(r * 10 + c));
    // The rectangle is x, y, width, height: columns 1 to 3 of rows 2 and 3. Its rows lie 5
    // elements apart in the large matrix, so the copy has to skip the gap; each value names its
    // place, as -21 is row 2, column 1.
    const NdArray a = NdArray::fromMat(big(cv::Rect(1, 2, 3, 2)));
    EXPECT_EQ(a.dtype(), DType::Int16);
    EXPECT_EQ(values(a), (std::vector<double>{-21, -22, -23, -31, -32, -33}));
    EXPECT_EQ(NdArray::fromMat(cv::Mat(2, 3, CV_8UC3)).shapeText(), "(2, 3, 3)");
}

TEST(NdArray, BadAxesIndicesAndShapesAreClearErrors)
{
    NdArray a(DType::UInt8, {3, 4});
    // Axis numbers may count from the end, down to -2 for two axes. Indices of planes, channels
    // and elements may not: -1 is out of range there.
    EXPECT_EQ(a.dim(-1), 4);
    EXPECT_THROW(a.dim(2), std::out_of_range);
    EXPECT_THROW(a.dim(-3), std::out_of_range);
    EXPECT_THROW(a.plane(3), std::out_of_range);
    EXPECT_THROW(a.plane(-1), std::out_of_range);
    EXPECT_THROW(a.channel(4), std::out_of_range);
    EXPECT_THROW(NdArray(DType::UInt8, {}).plane(0), std::out_of_range);
    EXPECT_THROW(NdArray(DType::UInt8, {}).channel(0), std::out_of_range);
    EXPECT_THROW(a.at<std::uint8_t>({1}), std::out_of_range);
    EXPECT_THROW(a.at<std::uint8_t>({3, 0}), std::out_of_range);
    EXPECT_THROW(a.value({0, -1}), std::out_of_range);
    // The index is valid, so it is the element type alone that is refused.
    EXPECT_THROW(a.at<std::int32_t>({0, 0}), core::TypeError);

    // One -1 is worked out from the rest: 12 elements / 6 = 2. It fails when the division leaves a
    // remainder, as with 5, or when two lengths are unknown.
    EXPECT_EQ(a.reshape({-1, 6}).shapeText(), "(2, 6)");
    EXPECT_THROW(a.reshape({5, 2}), core::ValueError);
    // -2 * -6 is 12, the right element count, so comparing products alone would let this shape
    // through.
    EXPECT_THROW(a.reshape({-2, -6}), core::ValueError);
    EXPECT_THROW(a.reshape({-1, -1}), core::ValueError);
    EXPECT_THROW(a.reshape({-1, 5}), core::ValueError);
    EXPECT_THROW(NdArray(DType::UInt8, {2, -1}), core::ValueError);
    // 2^40 * 2^40 is 2^80, which wraps to 0 in 64 bits; the overflow has to be caught before the
    // product is used as a size.
    EXPECT_THROW(NdArray(DType::Float64, {std::int64_t{1} << 40, std::int64_t{1} << 40}), core::ValueError);
}

TEST(NdArray, WrapsOfOneOwnerShareTheirBuffer)
{
    auto owner = std::make_shared<std::vector<std::uint8_t>>(8);
    const NdArray first = NdArray::wrap(DType::UInt8, {4}, {1}, owner, owner->data());
    // The second view starts where the first ends, so they have no byte in common: sharing is
    // judged by the owner, not by overlap.
    const NdArray second = NdArray::wrap(DType::UInt8, {4}, {1}, owner, owner->data() + 4);
    EXPECT_TRUE(first.sharesBufferWith(second));
    EXPECT_FALSE(first.sharesBufferWith(NdArray(DType::UInt8, {4})));
}
