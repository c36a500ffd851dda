#include "core/NdArray.h"

#include <gtest/gtest.h>

using core::DType;
using core::NdArray;

TEST(NdArray, ShapeTextFollowsPythonTupleForm)
{
    EXPECT_EQ(NdArray::shapeText({480, 640}), "(480, 640)");
    EXPECT_EQ(NdArray::shapeText({5}), "(5,)");
    EXPECT_EQ(NdArray::shapeText({}), "()");
}
