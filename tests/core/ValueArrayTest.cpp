/*
 * Checks how core::asArray turns a Value into an NdArray: list nesting gives the shape, and the
 * element types together decide the dtype. Results are read back as doubles, so one table can
 * cover bool, integer and float arrays. Arrays passed in are also checked for whether the result
 * shares their buffer. Input that forms no regular numeric array must throw, with the error type
 * telling bad elements from bad shapes.
 */
#include "core/Errors.h"
#include "core/ValueArray.h"

#include <gtest/gtest.h>

using core::DType;
using core::NdArray;
using core::Value;
using core::ValueList;

TEST(ValueArray, NestedListsBecomeArraysOfTheirShape)
{
    const struct {
        const char* what;
        Value value;
        DType dtype;
        const char* shape;
        std::vector<double> elements;
    } cases[] = {
        {"ints", ValueList{ValueList{1, 2, 3}, ValueList{4, 5, -6}}, DType::Int64, "(2, 3)", {1, 2, 3, 4, 5, -6}},
        {"one float makes all floats", ValueList{1, 2.5, true}, DType::Float64, "(3,)", {1, 2.5, 1}},
        {"bools stay bools", ValueList{true, false}, DType::Bool, "(2,)", {1, 0}},
        {"bools with ints are ints", ValueList{true, 7}, DType::Int64, "(2,)", {1, 7}},
        {"scalar", Value(3.5), DType::Float64, "()", {3.5}},
        {"empty list", ValueList{}, DType::Float64, "(0,)", {}},
        {"list of empty lists", ValueList{ValueList{}, ValueList{}}, DType::Float64, "(2, 0)", {}},
    };
    for (const auto& c : cases) {
        const NdArray a = core::asArray(c.value);
        EXPECT_EQ(a.dtype(), c.dtype) << c.what;
        EXPECT_EQ(a.shapeText(), c.shape) << c.what;
        // Flattening lets one index reach every element whatever the rank: the scalar of shape ()
        // becomes one element, and (2, 0) becomes none, so its loop never runs.
        const NdArray flat = a.reshape({a.size()});
        std::vector<double> elements;
        for (std::int64_t i = 0; i < flat.size(); ++i) elements.push_back(flat.value({i}));
        EXPECT_EQ(elements, c.elements) << c.what;
    }
}

TEST(ValueArray, ArraysKeepTheirBufferOrStackByDtype)
{
    NdArray plane(DType::UInt8, {2, 2});
    plane.at<std::uint8_t>({1, 1}) = 200;
    EXPECT_TRUE(core::asArray(Value(plane)).sharesBufferWith(plane));

    NdArray pairs(DType::UInt8, {2, 2, 2});
    pairs.at<std::uint8_t>({1, 0, 1}) = 7;
    // Channel 1 holds the 7 at {1, 0}. Stacking puts the list position in front, so it is read
    // back at {1, 1, 0}.
    const NdArray stacked = core::asArray(ValueList{plane, pairs.channel(1)});  // a strided part is read too
    EXPECT_EQ(stacked.dtype(), DType::UInt8);
    EXPECT_EQ(stacked.shapeText(), "(2, 2, 2)");
    EXPECT_EQ(stacked.value({0, 1, 1}), 200);
    EXPECT_EQ(stacked.value({1, 1, 0}), 7);
    EXPECT_FALSE(stacked.sharesBufferWith(plane));

    // uint8 stacked with float32 widens to Float64, not to Float32.
    const NdArray mixed = core::asArray(ValueList{plane, NdArray(DType::Float32, {2, 2})});
    EXPECT_EQ(mixed.dtype(), DType::Float64);
    EXPECT_EQ(mixed.value({0, 1, 1}), 200);
}

TEST(ValueArray, NonNumericAndRaggedValuesAreErrors)
{
    // A value that is not a number is a TypeError, even deep in a list; numbers whose lengths or
    // nesting depths disagree are a ValueError.
    EXPECT_THROW(core::asArray(Value()), core::TypeError);
    EXPECT_THROW(core::asArray(Value("text")), core::TypeError);
    EXPECT_THROW(core::asArray(ValueList{1, "2"}), core::TypeError);
    EXPECT_THROW(core::asArray(ValueList{ValueList{1, 2}, ValueList{3}}), core::ValueError);
    EXPECT_THROW(core::asArray(ValueList{ValueList{1}, 2}), core::ValueError);
}
