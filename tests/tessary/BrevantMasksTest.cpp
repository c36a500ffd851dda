/*
 * Exercises the functions that turn label maps of many shapes and types into 8-bit maps of the
 * image's rows and columns. Expected pixels come from formulas over row and column, and expected
 * debug messages from shape texts, so each case states both the result and what is logged. A map
 * that cannot be used is replaced by zeros and leaves one record, while a map that is simply
 * absent gives zeros silently. The single-array cases come first, then the named collections built
 * on the same rules, then the shape helper.
 */
#include "maps/LabelMapFitting.h"
#include "support/TestSupport.h"

#include "core/Errors.h"
#include "core/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using core::DType;
using core::NdArray;
using tessary::SpatialShape;

namespace {

const SpatialShape kImage{480, 640};

using testsupport::counting;

// The cast to a byte keeps the value modulo 256, so formulas may exceed 255 without a separate
// step.
NdArray mapFrom(SpatialShape shape, const std::function<int(std::int64_t, std::int64_t)>& value)
{
    NdArray map(DType::UInt8, {shape.first, shape.second});
    for (std::int64_t r = 0; r < shape.first; ++r)
        for (std::int64_t c = 0; c < shape.second; ++c)
            map.at<std::uint8_t>({r, c}) = static_cast<std::uint8_t>(value(r, c));
    return map;
}

// Stands for every rejected or absent map, and relies on a new array starting out cleared.
NdArray zeros(SpatialShape shape) { return NdArray(DType::UInt8, {shape.first, shape.second}); }

// The row-major position modulo 256: what a counting map of the image's shape becomes.
NdArray countingMap(SpatialShape shape, int step = 1)
{
    // The step is the number of interleaved channels: in a 6 by 4 map with 3 channels, channel 0
    // of pixel (2, 1) sits at (2 * 4 + 1) * 3 = 27.
    return mapFrom(shape, [&](auto r, auto c) { return ((r * shape.second + c) * step) % 256; });
}

QStringList brevantDebugRecords(const core::LogCapture& capture)
{
    QStringList messages;
    // Records of other categories or severities are passed over, so the comparisons below say
    // nothing about them.
    for (const auto& record : capture.records())
        if (record.category == "Brevant" && record.type == QtDebugMsg) messages << record.message;
    return messages;
}

QString cannot(const char* given, const char* expected)
{
    // Used when no non-empty two-dimensional map can be had. The shape quoted is the one given,
    // before any squeezing.
    return QStringLiteral("Tessary: Label map shape %1 cannot be normalized to %2.").arg(given, expected);
}

QString mismatch(const char* given, const char* expected)
{
    // Used when a two-dimensional map was reached but its size is wrong. The shape quoted is the
    // squeezed one: {1, 4, 1, 5} is reported as (4, 5).
    return QStringLiteral("Tessary: Label map shape %1 does not match image shape %2.").arg(given, expected);
}

template <class T> NdArray arrayOf(DType dtype, NdArray::Shape shape, std::initializer_list<T> values)
{
    // Only the start of the list is passed on, so it must hold exactly as many values as the shape
    // needs, and T must have the element size of dtype.
    return NdArray::fromBytes(dtype, std::move(shape), values.begin());
}

}  // namespace

TEST(BrevantMasks, NormalizeMaskArrayCases)
{
    struct Case {
        const char* what;
        std::optional<NdArray> mask;
        SpatialShape expected;
        NdArray result;
        QStringList records;
    };
    // A 3-D map is tried as channel last before plane first, which matters when both fit: for
    // 3x3x3, pixel (2, 1) must be 9 * 2 + 3 * 1 = 21, where plane 0 would give 7. Axes of length
    // one are dropped only above three dimensions. Integers keep their low byte, so 258 becomes 2
    // and -1 becomes 255, while floats lose their fraction, so 255.2 becomes 255.
    const Case cases[] = {
        {"no map", std::nullopt, kImage, zeros(kImage), {}},
        {"fitting int32 map", counting(DType::Int32, {480, 640}), kImage, countingMap(kImage), {}},
        {"channel last", counting(DType::UInt16, {480, 640, 3}), kImage, countingMap(kImage, 3), {}},
        {"plane first", counting(DType::Int32, {3, 480, 640}), kImage, countingMap(kImage), {}},
        {"one channel last", counting(DType::UInt8, {480, 640, 1}), kImage, countingMap(kImage), {}},
        {"one plane first", counting(DType::UInt8, {1, 480, 640}), kImage, countingMap(kImage), {}},
        {"3x3x3 takes channel 0, not plane 0", counting(DType::Int64, {3, 3, 3}), {3, 3},
         mapFrom({3, 3}, [](auto r, auto c) { return 9 * r + 3 * c; }), {}},
        {"3-D maps are never squeezed", counting(DType::UInt8, {480, 1, 640}), kImage, zeros(kImage),
         {cannot("(480, 1, 640)", "(480, 640)")}},
        {"4-D squeezed to fit", counting(DType::Int16, {1, 480, 640, 1}), kImage, countingMap(kImage), {}},
        {"record names the shape before squeezing", NdArray(DType::UInt8, {2, 480, 640, 1}), kImage, zeros(kImage),
         {cannot("(2, 480, 640, 1)", "(480, 640)")}},
        {"one-dimensional", NdArray(DType::UInt8, {5}), kImage, zeros(kImage), {cannot("(5,)", "(480, 640)")}},
        {"zero-dimensional", NdArray(DType::Float64, {}), kImage, zeros(kImage), {cannot("()", "(480, 640)")}},
        {"one row too many", NdArray(DType::UInt8, {481, 640}), kImage, zeros(kImage),
         {mismatch("(481, 640)", "(480, 640)")}},
        {"transposed", NdArray(DType::UInt8, {640, 480}), kImage, zeros(kImage),
         {mismatch("(640, 480)", "(480, 640)")}},
        {"squeezed but wrong size", NdArray(DType::UInt8, {1, 4, 1, 5}), {4, 6}, zeros({4, 6}),
         {mismatch("(4, 5)", "(4, 6)")}},
        {"3-D fitting neither way", NdArray(DType::UInt8, {3, 4, 2}), {3, 5}, zeros({3, 5}),
         {cannot("(3, 4, 2)", "(3, 5)")}},
        {"no planes", NdArray(DType::UInt8, {0, 3, 5}), {3, 5}, zeros({3, 5}), {cannot("(0, 3, 5)", "(3, 5)")}},
        {"no channels", NdArray(DType::UInt8, {3, 5, 0}), {3, 5}, zeros({3, 5}), {cannot("(3, 5, 0)", "(3, 5)")}},
        {"no rows", NdArray(DType::UInt8, {0, 5}), {3, 5}, zeros({3, 5}), {cannot("(0, 5)", "(3, 5)")}},
        {"no pixels once squeezed", NdArray(DType::UInt8, {1, 0, 5, 1}), {3, 5}, zeros({3, 5}),
         {cannot("(1, 0, 5, 1)", "(3, 5)")}},
        {"int32 wraps modulo 256", arrayOf<std::int32_t>(DType::Int32, {2, 2}, {0, 1, 2, 258}), {2, 2},
         mapFrom({2, 2}, [](auto r, auto c) { return std::vector{0, 1, 2, 2}[r * 2 + c]; }), {}},
        {"negative ints wrap", arrayOf<std::int16_t>(DType::Int16, {1, 2}, {-1, 256}), {1, 2},
         mapFrom({1, 2}, [](auto, auto c) { return std::vector{255, 0}[c]; }), {}},
        {"floats truncate", arrayOf<float>(DType::Float32, {1, 3}, {1.7f, 255.2f, 0.9f}), {1, 3},
         mapFrom({1, 3}, [](auto, auto c) { return std::vector{1, 255, 0}[c]; }), {}},
        {"booleans", arrayOf<bool>(DType::Bool, {2, 2}, {false, true, true, false}), {2, 2},
         mapFrom({2, 2}, [](auto r, auto c) { return r != c ? 1 : 0; }), {}},
    };
    for (const auto& c : cases) {
        // A deep copy, because a second handle on the same buffer would change along with the
        // input and hide a write into it.
        const std::optional<NdArray> before = c.mask ? std::optional(c.mask->copy()) : std::nullopt;
        // Opened anew for each case, so a message from an earlier case cannot count for this one.
        core::LogCapture capture;
        const NdArray result = tessary::_normalize_mask_array(c.mask, c.expected);
        EXPECT_TRUE(result.equals(c.result)) << c.what;
        EXPECT_EQ(result.dtype(), DType::UInt8) << c.what;
        EXPECT_EQ(brevantDebugRecords(capture), c.records) << c.what;
        if (c.mask) {
            // Holds even for a byte map that already fits, where handing back the input would be
            // the obvious shortcut.
            EXPECT_FALSE(result.sharesBufferWith(*c.mask)) << c.what;
            EXPECT_TRUE(c.mask->equals(*before)) << c.what;
        }
    }
}

TEST(BrevantMasks, FittingByteMapComesBackAsAnIndependentCopy)
{
    const NdArray input = counting(DType::UInt8, {4, 5});
    NdArray result = tessary::_normalize_mask_array(input, {4, 5});
    EXPECT_TRUE(result.equals(input));
    // Writing to the result must leave the source at its counting value, 1 * 5 + 1 = 6.
    result.at<std::uint8_t>({1, 1}) = 200;
    EXPECT_EQ(input.value({1, 1}), 6);
}

TEST(BrevantMasks, ChannelOfAPlaneOfALargerStackIsRead)
{
    // Neither rows nor columns of this map are contiguous in memory.
    const NdArray stack = counting(DType::Int32, {2, 4, 5, 3});
    // Plane 1 starts after 4 * 5 * 3 = 60 values and its channel 0 advances by 3 per pixel, so
    // pixel (3, 4) is 60 + 19 * 3 = 117. Ignoring the offset or the strides would give other
    // numbers.
    const NdArray result = tessary::_normalize_mask_array(stack.plane(1), {4, 5});
    EXPECT_TRUE(result.equals(mapFrom({4, 5}, [](auto r, auto c) { return 60 + (r * 5 + c) * 3; })));
}

TEST(BrevantMasks, NormalizeMaskDictKeepsNamesAndOrder)
{
    const SpatialShape shape{6, 4};
    core::LabelMapDict input;
    input.set("a", counting(DType::UInt8, {6, 4}));
    // Transposed, with the same 24 pixels as the image, so a check of the pixel count alone would
    // let it through.
    input.set("b", NdArray(DType::UInt8, {4, 6}));
    input.set("c", counting(DType::Int32, {6, 4, 3}));

    core::LogCapture capture;
    const core::LabelMapDict result = tessary::_normalize_mask_dict(input, shape);
    EXPECT_EQ(result.keys(), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(result.find("a")->equals(*input.find("a")));
    EXPECT_FALSE(result.find("a")->sharesBufferWith(*input.find("a")));
    EXPECT_TRUE(result.find("b")->equals(zeros(shape)));
    EXPECT_TRUE(result.find("c")->equals(countingMap(shape, 3)));
    // Only "b" is reported; "c" is reduced to its first channel without a message.
    EXPECT_EQ(brevantDebugRecords(capture), QStringList{mismatch("(4, 6)", "(6, 4)")});
    EXPECT_EQ(input.find("b")->shapeText(), "(4, 6)");  // the input mapping is left as it was

    // A source may name a map without giving one: it stays, as a zero map, without a record.
    capture.clear();
    // Unlike the dictionary above, the raw form can hold a name with no array behind it.
    const tessary::RawMaskDict raw{{"z", counting(DType::UInt8, {6, 4})}, {"missing", std::nullopt}};
    const core::LabelMapDict fromRaw = tessary::_normalize_mask_dict(raw, shape);
    EXPECT_EQ(fromRaw.keys(), (QStringList{"z", "missing"}));
    EXPECT_TRUE(fromRaw.find("missing")->equals(zeros(shape)));
    EXPECT_TRUE(brevantDebugRecords(capture).isEmpty());
}

TEST(BrevantMasks, NoMapsGiveOneDefaultZeroMap)
{
    const SpatialShape shape{3, 2};
    // Four ways of having no maps, including a bare nullopt and a typed empty optional, which must
    // each find an overload.
    const std::vector<core::LabelMapDict> results{
        tessary::_normalize_mask_dict(std::nullopt, shape),
        tessary::_normalize_mask_dict(core::LabelMapDict{}, shape),
        tessary::_normalize_mask_dict(tessary::RawMaskDict{}, shape),
        tessary::_normalize_mask_dict(std::optional<core::LabelMapDict>{}, shape),
    };
    for (const auto& result : results) {
        // Asserted, since the next line reads entry 0 and would have nothing to read in an empty
        // result.
        ASSERT_EQ(result.keys(), QStringList{"Default"});
        EXPECT_TRUE(result.at(0).second.equals(zeros(shape)));
    }
}

TEST(BrevantMasks, SpatialShapeIsTheFirstTwoDimensions)
{
    EXPECT_EQ(tessary::_spatial_shape(NdArray(DType::UInt8, {480, 640, 3})), (SpatialShape{480, 640}));
    EXPECT_EQ(tessary::_spatial_shape(NdArray(DType::Float32, {480, 640})), (SpatialShape{480, 640}));
    // An absent array passes through as an absent shape, whereas an array with fewer than two
    // dimensions throws.
    EXPECT_EQ(tessary::_spatial_shape(std::nullopt), std::nullopt);
    EXPECT_THROW(tessary::_spatial_shape(NdArray(DType::UInt8, {5})), core::ValueError);
    EXPECT_THROW(tessary::_spatial_shape(NdArray(DType::UInt8, {})), core::ValueError);
}
