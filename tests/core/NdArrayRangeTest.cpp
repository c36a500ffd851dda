#include "core/NdArray.h"
#include "core/NdArrayRange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using core::DType;
using core::NdArray;
using core::ValueRange;

namespace {

constexpr DType kAllDTypes[] = {DType::Bool,  DType::Int8,   DType::UInt8, DType::Int16,   DType::UInt16, DType::Int32,
                                DType::UInt32, DType::Int64, DType::UInt64, DType::Float32, DType::Float64};

// The plain answer: every element in order, NaN skipped.
std::optional<ValueRange> sequentialRange(const NdArray& a)
{
    const NdArray values = a.astype(DType::Float64);
    std::optional<ValueRange> range;
    for (std::int64_t i = 0; i < values.size(); ++i) {
        const double v = values.ptr<double>()[i];
        if (std::isnan(v)) continue;
        if (!range) range = ValueRange{v, v};
        range->low = std::min(range->low, v);
        range->high = std::max(range->high, v);
    }
    return range;
}

// Random bit patterns: every value of the type can occur (for floats also NaN and infinities).
NdArray randomArray(DType dtype, NdArray::Shape shape, unsigned seed)
{
    NdArray a(dtype, std::move(shape));
    std::mt19937 rng(seed);
    auto* bytes = static_cast<std::uint8_t*>(a.data());
    for (std::size_t i = 0; i < a.nbytes(); ++i) bytes[i] = static_cast<std::uint8_t>(rng());
    if (dtype == DType::Bool)
        for (std::size_t i = 0; i < a.nbytes(); ++i) bytes[i] &= 1;
    return a;
}

// Writes `value` (converted to the dtype) at flat position `i` of a contiguous array.
void put(NdArray& a, std::int64_t i, double value)
{
    const NdArray one = [&] {
        NdArray d(DType::Float64, {1});
        d.at<double>({0}) = value;
        return d.astype(a.dtype());
    }();
    const auto size = static_cast<std::int64_t>(core::dtypeSize(a.dtype()));
    std::memcpy(static_cast<std::byte*>(a.data()) + i * size, one.data(), static_cast<std::size_t>(size));
}

// An array of `value` everywhere (converted to the dtype).
NdArray filled(DType t, NdArray::Shape shape, double value)
{
    NdArray d(DType::Float64, std::move(shape));
    std::fill(d.ptr<double>(), d.ptr<double>() + d.size(), value);
    return d.astype(t);
}

double lowestOf(DType t)
{
    switch (t) {
    case DType::Bool: return 0;
    case DType::Int8: return std::numeric_limits<std::int8_t>::lowest();
    case DType::Int16: return std::numeric_limits<std::int16_t>::lowest();
    case DType::Int32: return std::numeric_limits<std::int32_t>::lowest();
    case DType::Int64: return static_cast<double>(std::numeric_limits<std::int64_t>::lowest());
    case DType::Float32: return std::numeric_limits<float>::lowest();
    case DType::Float64: return std::numeric_limits<double>::lowest();
    default: return 0;
    }
}

// A view of rows 1.. and columns 3.. of `a` (2-D): rows strided, each row still consecutive.
NdArray crop(const NdArray& a)
{
    auto owner = std::make_shared<NdArray>(a);
    const auto item = static_cast<std::int64_t>(core::dtypeSize(a.dtype()));
    void* start = static_cast<std::byte*>(owner->data()) + a.strides()[0] + 3 * item;
    return NdArray::wrap(a.dtype(), {a.dim(0) - 1, a.dim(1) - 6}, a.strides(), owner, start);
}

struct Case {
    std::string name;
    NdArray array;
};

std::vector<Case> casesFor(DType t, unsigned seed)
{
    std::vector<Case> cases;
    // Several parallel blocks, the extremes away from the block and lane boundaries.
    NdArray blocks = randomArray(t, {600, 1000}, seed);
    if (!core::dtypeIsFloat(t)) put(blocks, blocks.size() - 1, lowestOf(t));
    cases.push_back({"blocks", blocks});
    cases.push_back({"crop", crop(blocks)});
    // A channel of a colour image: elements of other channels lie between the ones measured.
    NdArray rgb = randomArray(t, {400, 700, 3}, seed + 1);
    cases.push_back({"channel", rgb.channel(1)});
    // A 4-D view with gaps in its last axis.
    NdArray wide = randomArray(t, {3, 4, 5, 12}, seed + 2);
    const auto& s = wide.strides();
    cases.push_back({"4-D strided", NdArray::wrap(t, {3, 4, 5, 6}, {s[0], s[1], s[2], 2 * s[3]}, std::make_shared<NdArray>(wide),
                                                  wide.data())});
    cases.push_back({"one pixel", filled(t, {1, 1}, 1)});
    cases.push_back({"all equal", filled(t, {700, 900}, 1)});
    cases.push_back({"empty", NdArray(t, {0, 5})});
    if (core::dtypeIsFloat(t)) {
        // The whole first block and a little more is NaN.
        NdArray nanBlock = randomArray(t, {600, 1000}, seed + 3);
        const NdArray nans = filled(t, {(std::int64_t{1} << 18) + 7}, std::nan(""));
        std::memcpy(nanBlock.data(), nans.data(), nans.nbytes());
        cases.push_back({"NaN block", nanBlock});
        cases.push_back({"all NaN", filled(t, {600, 1000}, std::nan(""))});
        cases.push_back({"one NaN", filled(t, {1}, std::nan(""))});
        NdArray infinite(t, {3, 5});
        put(infinite, 4, -std::numeric_limits<double>::infinity());
        put(infinite, 9, std::nan(""));
        cases.push_back({"infinity", infinite});
    }
    return cases;
}

}  // namespace

TEST(ValueRange, EqualsTheSequentialPassForEveryDTypeAndLayout)
{
    unsigned seed = 1;
    for (DType t : kAllDTypes) {
        for (const Case& c : casesFor(t, seed += 10)) {
            SCOPED_TRACE(core::dtypeName(t).toStdString() + " " + c.name);
            const std::optional<ValueRange> expected = sequentialRange(c.array);
            const std::optional<ValueRange> got = core::valueRange(c.array);
            ASSERT_EQ(got.has_value(), expected.has_value());
            if (got) {
                EXPECT_EQ(*got, *expected);
            }
        }
    }
}

TEST(ValueRange, SkipsNaNAndReportsNothingWithoutNumbers)
{
    NdArray f(DType::Float32, {2, 2});
    f.at<float>({0, 0}) = std::numeric_limits<float>::quiet_NaN();
    f.at<float>({0, 1}) = -2.5f;
    f.at<float>({1, 0}) = 4.0f;
    f.at<float>({1, 1}) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(core::valueRange(f), (ValueRange{-2.5, 4.0}));

    NdArray nan(DType::Float64, {1});
    nan.at<double>({0}) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(core::valueRange(nan).has_value());
    EXPECT_FALSE(core::valueRange(NdArray(DType::UInt16, {0})).has_value());

    // The extremes of 64-bit integers come back as the nearest doubles, as a plain pass gives them.
    NdArray big(DType::UInt64, {2});
    big.at<std::uint64_t>({1}) = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(core::valueRange(big), (ValueRange{0, static_cast<double>(std::numeric_limits<std::uint64_t>::max())}));
}

// A range remembered when the elements were final is what a view looks up; copies and views of all
// elements keep it, while anything that may change elements or shows only a part measures again.
TEST(RememberedValueRange, KeptByWholeViewsDroppedByWritableAccessAndParts)
{
    NdArray a(DType::UInt16, {2, 3});
    for (std::int64_t i = 0; i < 6; ++i) static_cast<std::uint16_t*>(a.data())[i] = static_cast<std::uint16_t>(10 * i + 5);
    core::rememberValueRange(a);
    ASSERT_TRUE(a.rememberedRange());
    EXPECT_EQ(core::valueRange(a), (ValueRange{5, 55}));

    // A remembered range is answered without reading: here it deliberately differs from the elements.
    NdArray marked = a;
    marked.setRememberedRange(NdArray::RememberedRange{1, 2});
    EXPECT_EQ(core::valueRange(marked), (ValueRange{1, 2}));
    EXPECT_EQ(core::valueRange(marked.squeeze()), (ValueRange{1, 2}));
    EXPECT_EQ(core::valueRange(marked.reshape({6})), (ValueRange{1, 2}));
    EXPECT_EQ(core::valueRange(marked.plane(1)), (ValueRange{35, 55}));   // a part: measured
    NdArray copy = marked;
    EXPECT_EQ(core::valueRange(copy), (ValueRange{1, 2}));

    struct Writable {
        const char* name;
        void (*access)(NdArray&);
    } writables[] = {
        {"data", [](NdArray& x) { (void)x.data(); }},
        {"ptr", [](NdArray& x) { (void)x.ptr<std::uint16_t>(); }},
        {"at", [](NdArray& x) { x.at<std::uint16_t>({0, 0}) = 1000; }},
    };
    for (const Writable& w : writables) {
        NdArray b = marked.copy();
        b.setRememberedRange(NdArray::RememberedRange{1, 2});
        w.access(b);
        EXPECT_FALSE(b.rememberedRange()) << w.name;
        EXPECT_NE(core::valueRange(b), (ValueRange{1, 2})) << w.name;
    }
    // An all-NaN array has no range to remember.
    NdArray nan(DType::Float32, {2});
    for (int i = 0; i < 2; ++i) nan.ptr<float>()[i] = std::numeric_limits<float>::quiet_NaN();
    core::rememberValueRange(nan);
    EXPECT_FALSE(nan.rememberedRange());
    EXPECT_FALSE(core::valueRange(nan));
}
