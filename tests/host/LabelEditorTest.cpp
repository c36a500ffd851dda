#include "host/LabelEditor.h"

#include "LabelTestMaps.h"

#include "core/Errors.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

using host::LabelEdit;
using host::LabelEditor;
using host::LabelTool;
using host::ToolShape;
using namespace labeltest;

namespace {

// A grey ramp: every pixel of column c has the value 10 * c.
core::NdArray ramp(int height, int width)
{
    core::NdArray grey(core::DType::UInt8, {height, width});
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) grey.at<std::uint8_t>({r, c}) = static_cast<std::uint8_t>(10 * c);
    return grey;
}

struct ToolCase {
    const char* name;
    LabelTool tool;
    bool erase;
    std::string expectedRow;
};

class ToolSemantics : public testing::TestWithParam<ToolCase> {};

}  // namespace

// One stamp of a square that covers the whole 3 x 10 map, started at column 5 (grey 50), on a map
// whose rows read 0200002000.
TEST_P(ToolSemantics, PaintOnlyWhatTheToolAllows)
{
    const ToolCase c = GetParam();
    core::NdArray label = mapFromText({"0200002000", "0200002000", "0200002000"});
    LabelEditor editor;
    editor.setLabel(label);
    auto& s = editor.settings();
    s.tool = c.tool;
    s.shape = ToolShape::Square;
    s.size = 30;
    s.colorIndex = 1;
    s.offsetLower = 20;   // v >= 30
    s.offsetUpper = 20;   // v <= 70
    s.loDiff = -10;       // 40 <= v <= 70
    s.upDiff = 20;
    editor.beginStroke(QPoint(5, 1), c.erase, ramp(3, 10));
    editor.endStroke();
    EXPECT_EQ(mapText(label), (std::vector<std::string>{c.expectedRow, c.expectedRow, c.expectedRow})) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolSemantics,
    testing::Values(ToolCase{"brush", LabelTool::Brush, false, "1111111111"},
                    ToolCase{"brush erases", LabelTool::Brush, true, "0000000000"},
                    ToolCase{"changelabel keeps 0", LabelTool::ChangeLabel, false, "0100001000"},
                    ToolCase{"changelabel has no erase", LabelTool::ChangeLabel, true, "0200002000"},
                    ToolCase{"thresholdlower", LabelTool::ThresholdLower, false, "0201111111"},
                    ToolCase{"thresholdupper", LabelTool::ThresholdUpper, false, "1111111100"},
                    ToolCase{"thresholdbetween", LabelTool::ThresholdBetween, false, "0200111100"},
                    ToolCase{"thresholdlower erases passing pixels", LabelTool::ThresholdLower, true, "0200000000"},
                    ToolCase{"off", LabelTool::Off, false, "0200002000"}),
    [](const testing::TestParamInfo<ToolCase>& info) { return "case" + std::to_string(info.index); });

TEST(LabelEditor, ThresholdToolsPaintNothingWithoutAMatchingImage)
{
    core::NdArray label = zeros(3, 10);
    LabelEditor editor;
    editor.setLabel(label);
    editor.settings().tool = LabelTool::ThresholdLower;
    editor.settings().size = 30;
    EXPECT_TRUE(editor.beginStroke(QPoint(5, 1), false, std::nullopt).isNull());
    EXPECT_TRUE(editor.beginStroke(QPoint(5, 1), false, ramp(4, 10)).isNull());
    EXPECT_EQ(countValue(label, 1), 0);
}

TEST(LabelEditor, FastStrokesLeaveNoGaps)
{
    for (ToolShape shape : {ToolShape::Disk, ToolShape::Square, ToolShape::Rod}) {
        core::NdArray label = zeros(60, 60);
        LabelEditor editor;
        editor.setLabel(label);
        editor.settings().tool = LabelTool::Brush;
        editor.settings().shape = shape;
        editor.settings().size = 5;
        editor.settings().angle = 90;   // a rod across the stroke direction of the first segment
        editor.beginStroke(QPoint(3, 3), false, std::nullopt);
        editor.continueStroke(QPoint(50, 3));    // one event 47 pixels away
        editor.continueStroke(QPoint(50, 55));   // then straight down
        editor.continueStroke(QPoint(5, 10));    // and back diagonally
        editor.endStroke();
        for (int c = 3; c <= 50; ++c) EXPECT_EQ(label.value({3, c}), 1) << "row 3, column " << c;
        for (int r = 3; r <= 55; ++r) EXPECT_EQ(label.value({r, 50}), 1) << "column 50, row " << r;
        for (int i = 0; i <= 45; ++i) {
            const int c = 50 - i;
            const int r = 55 - static_cast<int>(std::lround(i * 45.0 / 45.0));
            EXPECT_EQ(label.value({r, c}), 1) << "diagonal at " << c << ", " << r;
        }
        EXPECT_EQ(label.value({58, 2}), 0);   // far from the stroke
    }
}

TEST(LabelEditor, EachEventReportsTheRectangleItChangedAndNothingWhenNothingChanges)
{
    core::NdArray label = zeros(40, 40);
    LabelEditor editor;
    editor.setLabel(label);
    editor.settings().tool = LabelTool::Brush;
    editor.settings().shape = ToolShape::Square;
    editor.settings().size = 5;
    const LabelEdit first = editor.beginStroke(QPoint(10, 10), false, std::nullopt);
    EXPECT_EQ(first.rect(), QRect(8, 8, 5, 5));
    const LabelEdit second = editor.continueStroke(QPoint(12, 10));   // overlaps: only the new columns
    EXPECT_EQ(second.rect(), QRect(13, 8, 2, 5));
    EXPECT_TRUE(editor.continueStroke(QPoint(11, 10)).isNull());        // already painted
    // The replaced pixels were all 0.
    ASSERT_EQ(first.patches().size(), 1u);
    EXPECT_EQ(cv::countNonZero(first.patches()[0].pixels), 0);
}

namespace {

struct CleanupCase {
    int fillHole;
    int removeRgn;
    bool holeFilled;       // the 2 x 2 hole of 0 inside the ring
    bool speckRemoved;     // the 3 pixels of label 1 left of the speck
};

class StrokeEndCleanup : public testing::TestWithParam<CleanupCase> {};

// A ring of label 1 with a 2 x 2 hole, a 2 x 2 speck of label 1, and a second ring whose hole holds
// a pixel of label 2.
core::NdArray cleanupFixture()
{
    return mapFromText({
        "000000000000",
        "011110000000",
        "010010001100",
        "010010001100",
        "011110000000",
        "000000000000",
        "000111110000",
        "000102010000",
        "000111110000",
        "000000000000",
    });
}

}  // namespace

// Two strokes: a brush stamp closes the ring's open corner, then an erase stamp takes one pixel of
// the speck. Both end with the clean-up of label 1.
TEST_P(StrokeEndCleanup, FillsHolesAndRemovesRegionsBelowTheirSizes)
{
    const CleanupCase c = GetParam();
    core::NdArray label = cleanupFixture();
    label.at<std::uint8_t>({1, 1}) = 0;
    LabelEditor editor;
    editor.setLabel(label);
    auto& s = editor.settings();
    s.tool = LabelTool::Brush;
    s.size = 1;
    s.fillHole = c.fillHole;
    s.removeRgn = c.removeRgn;
    editor.beginStroke(QPoint(1, 1), false, std::nullopt);
    editor.endStroke();
    editor.beginStroke(QPoint(8, 3), true, std::nullopt);
    editor.endStroke();
    EXPECT_EQ(label.value({2, 2}) == 1 && label.value({3, 3}) == 1, c.holeFilled);
    EXPECT_EQ(label.value({2, 9}) == 0, c.speckRemoved);
    EXPECT_EQ(label.value({1, 1}), 1);
    EXPECT_EQ(label.value({7, 5}), 2);   // a hole that holds another label is no hole of 0
    EXPECT_EQ(label.value({7, 4}), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, StrokeEndCleanup,
                         testing::Values(CleanupCase{0, 0, false, false},     // 0 turns both off
                                         CleanupCase{4, 0, false, false},     // a hole of 4 is not below 4
                                         CleanupCase{5, 0, true, false},
                                         CleanupCase{0, 3, false, false},     // 3 pixels are not below 3
                                         CleanupCase{0, 4, false, true},
                                         CleanupCase{5, 4, true, true}));

TEST(LabelEditor, RemoveRegionKeepsRegionsThatLeaveTheStrokeWindow)
{
    // A vertical line of label 1 reaches into the window around the stroke with only a few pixels;
    // it is long outside, so it must stay. A small speck near the stroke goes.
    core::NdArray label = zeros(200, 200);
    fill(label, 125, 120, 199, 120, 1);
    fill(label, 95, 110, 95, 111, 1);
    LabelEditor editor;
    editor.setLabel(label);
    editor.settings().tool = LabelTool::Brush;
    editor.settings().size = 3;
    editor.settings().removeRgn = 30;
    editor.beginStroke(QPoint(100, 100), false, std::nullopt);
    const LabelEdit end = editor.endStroke();
    EXPECT_EQ(countValue(label, 1), 75);   // the line stays; the speck and the small stamp itself go
    EXPECT_EQ(label.value({95, 110}), 0);
    EXPECT_EQ(label.value({130, 120}), 1);
    EXPECT_FALSE(end.isNull());
}

TEST(LabelEditor, DistanceFilterRemovesRegionsFarFromTheLargest)
{
    core::NdArray label = zeros(20, 40);
    fill(label, 5, 2, 14, 11, 1);     // the largest region, columns 2..11
    fill(label, 8, 15, 9, 15, 1);     // 4 columns away from it
    fill(label, 8, 30, 9, 31, 1);     // 19 columns away
    fill(label, 0, 35, 1, 39, 2);     // another label is not touched
    LabelEditor editor;
    editor.setLabel(label);
    editor.settings().colorIndex = 1;
    const LabelEdit edit = editor.applyDistanceFilter(5);
    EXPECT_EQ(label.value({8, 15}), 1);
    EXPECT_EQ(label.value({8, 30}), 0);
    EXPECT_EQ(countValue(label, 2), 10);
    EXPECT_EQ(edit.rect(), QRect(30, 8, 2, 2));
    EXPECT_TRUE(editor.applyDistanceFilter(3).rect() == QRect(15, 8, 1, 2));
}

TEST(LabelEditor, UndoTakesBackAWholeStrokeWithItsCleanupAndCanBeReplayed)
{
    core::NdArray label = cleanupFixture();
    const core::NdArray original = label.copy();
    LabelEditor editor;
    editor.setLabel(label);
    editor.settings().tool = LabelTool::Brush;
    editor.settings().size = 3;
    editor.settings().fillHole = 10;
    editor.settings().removeRgn = 10;
    editor.beginStroke(QPoint(0, 9), false, std::nullopt);
    editor.continueStroke(QPoint(5, 9));
    editor.continueStroke(QPoint(11, 0));
    editor.endStroke();
    const core::NdArray painted = label.copy();
    ASSERT_FALSE(painted.equals(original));
    EXPECT_EQ(editor.history().depth(), 1u);

    const LabelEdit undone = editor.undo();
    EXPECT_EQ(undone.kind(), LabelEdit::Kind::Undo);
    EXPECT_TRUE(label.equals(original));
    EXPECT_TRUE(editor.undo().isNull());

    // The undo's own patches put the stroke back.
    undone.restoreInto(label);
    EXPECT_TRUE(label.equals(painted));
}

TEST(LabelEditor, ASecondHolderOfTheMapCanUndoAndBothHistoriesAgree)
{
    core::NdArray label = zeros(30, 30);
    LabelEditor a, b;
    a.setLabel(label);
    b.setLabel(label);   // the same buffer, as the mirrored views hold it
    a.settings().tool = LabelTool::Brush;
    a.settings().size = 4;
    std::vector<LabelEdit> sent;
    for (QPoint p : {QPoint(5, 5), QPoint(20, 5)}) {
        sent.push_back(a.beginStroke(p, false, std::nullopt));
        sent.push_back(a.continueStroke(p + QPoint(0, 10)));
        a.endStroke();
    }
    for (const LabelEdit& e : sent) b.recordForeign(e);
    EXPECT_EQ(b.history().depth(), 2u);

    const LabelEdit undone = b.undo();   // the second stroke
    EXPECT_EQ(label.value({10, 20}), 0);
    EXPECT_EQ(label.value({10, 5}), 1);
    a.recordForeign(undone);             // told of it, the first plot drops that step
    EXPECT_EQ(a.history().depth(), 1u);
    a.undo();
    EXPECT_EQ(countValue(label, 1), 0);
}

TEST(LabelEditor, HistoryIsBoundedAndANewMapStartsAFreshOne)
{
    core::NdArray label = zeros(50, 50);
    LabelEditor editor;
    editor.setLabel(label);
    editor.settings().tool = LabelTool::Brush;
    editor.settings().size = 1;
    for (int i = 0; i < 105; ++i) {
        editor.settings().colorIndex = 1 + i % 2;
        editor.beginStroke(QPoint(i % 50, i / 50), false, std::nullopt);
        editor.endStroke();
    }
    EXPECT_EQ(editor.history().depth(), host::LabelUndoHistory::kDefaultMaxSteps);
    editor.setLabel(label);   // the same map again keeps it
    EXPECT_EQ(editor.history().depth(), host::LabelUndoHistory::kDefaultMaxSteps);
    editor.setLabel(label.copy());
    EXPECT_EQ(editor.history().depth(), 0u);
}

TEST(LabelEditor, RefusesMapsThatAreNotEightBitPlanes)
{
    LabelEditor editor;
    EXPECT_THROW(editor.setLabel(core::NdArray(core::DType::UInt16, {4, 4})), core::ValueError);
    EXPECT_THROW(editor.setLabel(core::NdArray(core::DType::UInt8, {4, 4, 1})), core::ValueError);
}

TEST(LabelEditor, ASweptSegmentCoversTheFootprintAtBothEnds)
{
    for (ToolShape shape : {ToolShape::Disk, ToolShape::Square, ToolShape::Rod}) {
        for (int size : {1, 2, 3, 6, 17, 40}) {
            for (int angle : {0, 30, 45, 90, 125}) {
                const host::ToolFootprint fp(shape, size, angle);
                const QPoint from(60, 60), to(60 + 23, 60 + 7);
                core::NdArray label = zeros(140, 140);
                LabelEditor editor;
                editor.setLabel(label);
                editor.settings() = host::ToolSettings{LabelTool::Brush, shape, size, angle};
                editor.beginStroke(from, false, std::nullopt);
                label.asMat().setTo(0);   // only the swept segment counts
                editor.continueStroke(to);
                for (QPoint end : {from, to}) {
                    const QRect r = fp.rectAt(end);
                    const cv::Mat painted = label.asMat()(cv::Rect(r.x(), r.y(), r.width(), r.height()));
                    EXPECT_EQ(cv::countNonZero(fp.mask() & (painted == 0)), 0)
                        << host::toolShapeName(shape).toStdString() << " " << size << " at " << angle;
                }
            }
        }
    }
}
