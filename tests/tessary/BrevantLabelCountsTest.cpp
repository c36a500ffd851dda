#include "window/BrevantLabelCounts.h"
#include "support/TestSupport.h"

#include "core/NdArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using core::DType;
using core::NdArray;

namespace {

using testsupport::counting;

}  // namespace

// The counts of labels 1 and 2 are those of every pixel, however the rows fall into the parallel
// bands, and for maps that are views into a larger buffer.
TEST(BrevantLabelCounts, CountsOfAWholeMapAreExact)
{
    struct Case {
        const char* what;
        NdArray map;
    };
    // Rows of 30 pixels 64 bytes apart.
    const auto buffer = std::make_shared<NdArray>(counting(DType::UInt8, {100, 64}));
    const NdArray rows = NdArray::wrap(DType::UInt8, {100, 30}, {64, 1}, buffer, buffer->data());
    const Case cases[] = {
        {"one pixel", counting(DType::UInt8, {1, 1})},
        {"one row", counting(DType::UInt8, {1, 1000})},
        {"rows not a multiple of a band", counting(DType::UInt8, {1031, 257})},
        {"rows of a larger buffer", rows},
        {"no pixels", NdArray(DType::UInt8, {0, 5})},
    };
    for (const Case& c : cases) {
        std::int64_t ones = 0, twos = 0;
        for (std::int64_t r = 0; r < c.map.dim(0); ++r)
            for (std::int64_t col = 0; col < c.map.dim(1); ++col) {
                const auto v = c.map.value({r, col});
                ones += v == 1;
                twos += v == 2;
            }
        const tessary::LabelCounts counts = tessary::countLabels(c.map);
        EXPECT_EQ(counts.label1, ones) << c.what;
        EXPECT_EQ(counts.label2, twos) << c.what;
        EXPECT_EQ(counts.total, c.map.size()) << c.what;
    }
}
