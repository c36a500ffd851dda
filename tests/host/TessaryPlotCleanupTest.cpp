// The clean-up at a stroke's end, with the toolbox's start values (fill holes 25, region filter 25),
// through mouse events on the plot: it changes only what that stroke painted. Small regions and
// holes that were there before stay, byte for byte; a click paints its footprint; a threshold
// stroke's own loose speckle goes.
#include "TessaryPlotFixture.h"

#include "host/plot/ToolFootprint.h"

#include <opencv2/core.hpp>

#include <string>

using labeltest::countValue;
using labeltest::fill;

namespace {

struct BesideCase {
    const char* name;
    Qt::MouseButton button;
    std::vector<QPoint> points;   // (column, row) of the press, the moves and the release
    QRect swept;                  // what the square of size 3 covers along them
};

// Small marks of earlier work: three dots, a lesion of 9 pixels, a ring around a 2 x 2 lumen, a
// pixel of label 2, a blob of label 1 with holes of 1 and 4 pixels, and a band of label 1 with a
// small blob across it and a small speck beside it.
core::NdArray earlierWork(int side)
{
    core::NdArray map = labeltest::zeros(side, side);
    for (int col : {15, 25, 35}) map.at<std::uint8_t>({26, col}) = 1;
    fill(map, 50, 20, 52, 22, 1);
    fill(map, 50, 40, 53, 43, 1);
    fill(map, 51, 41, 52, 42, 0);
    map.at<std::uint8_t>({30, 45}) = 2;
    fill(map, 2, 2, 12, 20, 1);
    map.at<std::uint8_t>({6, 6}) = 0;
    fill(map, 8, 12, 9, 13, 0);
    fill(map, 18, 46, 22, 55, 1);
    fill(map, 16, 50, 24, 52, 1);
    fill(map, 15, 56, 15, 57, 1);
    return map;
}

class StrokeBesideEarlierWork : public TessaryPlotFixture, public testing::WithParamInterface<BesideCase> {};

}  // namespace

TEST_P(StrokeBesideEarlierWork, LeavesEverythingItDidNotPaintByteForByte)
{
    const BesideCase c = GetParam();
    earlierWork(kSize).asMat().copyTo(label.asMat());
    plot->setFillHole(25);
    plot->setRemoveRgn(25);
    stroke(c.points, c.button);

    core::NdArray expected = earlierWork(kSize);
    fill(expected, c.swept.top(), c.swept.left(), c.swept.bottom(), c.swept.right(), c.button == Qt::LeftButton ? 1 : 0);
    EXPECT_EQ(labeltest::mapText(label), labeltest::mapText(expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrokeBesideEarlierWork,
    testing::Values(
        BesideCase{"a stroke 14 pixels below three dots and 10 above a lesion", Qt::LeftButton, {{10, 40}, {50, 40}},
                   QRect(9, 39, 43, 3)},
        BesideCase{"a dab 15 pixels from a ring's lumen", Qt::LeftButton, {{58, 51}}, QRect(57, 50, 3, 3)},
        BesideCase{"a dab beside a blob's holes", Qt::LeftButton, {{25, 8}},
                   QRect(24, 7, 3, 3)},
        BesideCase{"an erase that cuts a band into small pieces, beside a speck", Qt::RightButton, {{44, 20}, {58, 20}},
                   QRect(43, 19, 17, 3)},
        BesideCase{"an erase that takes a column of the lesion", Qt::RightButton, {{23, 51}}, QRect(22, 50, 3, 3)}),
    [](const testing::TestParamInfo<BesideCase>& info) { return "case" + std::to_string(info.index); });

class DabAtStartValues : public TessaryPlotFixture, public testing::WithParamInterface<int> {};

TEST_P(DabAtStartValues, PaintsItsFootprint)
{
    const int size = GetParam();
    plot->setFillHole(25);
    plot->setRemoveRgn(25);
    plot->setToolShape("disk");
    plot->setCursorSize(size);
    press(30, 30);
    release(30, 30);

    const host::ToolFootprint disk(host::ToolShape::Disk, size, 0);
    core::NdArray expected = labeltest::zeros(kSize, kSize);
    const QRect r = disk.rectAt(QPoint(30, 30));
    expected.asMat()(cv::Rect(r.x(), r.y(), r.width(), r.height())).setTo(1, disk.mask());
    EXPECT_EQ(labeltest::mapText(label), labeltest::mapText(expected));
    EXPECT_EQ(countValue(label, 1), cv::countNonZero(disk.mask()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DabAtStartValues, testing::Values(1, 2, 3, 4, 5, 6));

// A stroke of "thresholdlower" along a bright band paints the band, and the bright pixels its
// footprint sweeps beside the band. Of those, the loose ones below the filter size go, a loose
// cluster of 30 stays, a pixel of label 2 it painted over gets its label back, and a dark hole
// inside the band that the paint encloses is filled. A pixel of label 1 from before stays.
class ThresholdStrokeCleanup : public TessaryPlotFixture {};

TEST_F(ThresholdStrokeCleanup, LosesItsOwnSpeckleAndNothingElse)
{
    core::NdArray grey(core::DType::UInt8, {kSize, kSize});
    fill(grey, 28, 10, 32, 50, 200);   // the band
    fill(grey, 29, 25, 30, 26, 0);     // a dark 2 x 2 inside it
    fill(grey, 24, 12, 24, 12, 200);   // loose: 1 pixel
    fill(grey, 35, 30, 35, 31, 200);   // loose: 3 pixels
    fill(grey, 36, 30, 36, 30, 200);
    fill(grey, 34, 40, 36, 49, 200);   // loose: 30 pixels
    fill(grey, 25, 20, 25, 20, 200);   // under a pixel of label 2
    plot->imageData_for_thresholding = grey;
    label.at<std::uint8_t>({25, 20}) = 2;
    label.at<std::uint8_t>({24, 45}) = 1;
    plot->setFillHole(25);
    plot->setRemoveRgn(25);
    plot->setLabelTool("thresholdlower");
    plot->setOffset_lower(50);
    plot->setCursorSize(15);
    stroke({{15, 30}, {45, 30}});

    core::NdArray expected = labeltest::zeros(kSize, kSize);
    fill(expected, 28, 10, 32, 50, 1);   // its dark 2 x 2 filled
    fill(expected, 34, 40, 36, 49, 1);
    expected.at<std::uint8_t>({25, 20}) = 2;
    expected.at<std::uint8_t>({24, 45}) = 1;
    EXPECT_EQ(labeltest::mapText(label), labeltest::mapText(expected));

    // The clean-up belongs to the stroke's undo step.
    EXPECT_TRUE(plot->undo());
    EXPECT_EQ(countValue(label, 1), 1);
    EXPECT_EQ(label.value({25, 20}), 2);
}

// Small lesions of label 2 relabelled to label 1 with the toolbox's start values: the region filter
// takes back none of them, nor does the hole filling touch the lumen of a relabelled ring.
class ChangeLabelCleanup : public TessaryPlotFixture {};

TEST_F(ChangeLabelCleanup, RelabelsSmallRegionsAsWellAsLargeOnes)
{
    core::NdArray before = labeltest::zeros(kSize, kSize);
    for (int col : {10, 18, 26, 34, 42}) {   // five dots of 5 pixels
        fill(before, 31, col, 33, col, 2);
        fill(before, 32, col - 1, 32, col + 1, 2);
    }
    fill(before, 28, 46, 31, 58, 2);         // a blob of 52 pixels
    fill(before, 35, 48, 38, 51, 2);         // a ring of 12 around a lumen of 4
    fill(before, 36, 49, 37, 50, 0);
    before.asMat().copyTo(label.asMat());
    ASSERT_EQ(countValue(label, 2), 5 * 5 + 52 + 12);
    plot->setFillHole(25);
    plot->setRemoveRgn(25);
    plot->setCurrentColorIndex(1);
    plot->setLabelTool("changelabel");
    plot->setCursorSize(25);
    stroke({{12, 32}, {30, 32}, {52, 32}});

    core::NdArray expected = before.copy();
    expected.asMat().setTo(1, before.asMat() == 2);
    EXPECT_EQ(labeltest::mapText(label), labeltest::mapText(expected));
}
