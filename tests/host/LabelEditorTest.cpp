#include "host/plot/LabelEditor.h"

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
    bool holeFilled;       // the 2 x 2 hole that the brush closes in ring A
    bool speckleRemoved;   // the 3 loose pixels the threshold stroke leaves
};

class StrokeEndCleanup : public testing::TestWithParam<CleanupCase> {};

// Ring A, open at its top, with a 2 x 2 inside; a 2 x 2 speck of label 1; ring B whose hole holds a
// pixel of label 2; ring C, closed, with a hole of one pixel.
core::NdArray cleanupFixture()
{
    return mapFromText({
        "00000000000000000000",
        "01011000000000000000",
        "01001000110000000000",
        "01001000110000000000",
        "01111000000000000000",
        "00000000000000000000",
        "00011111000011100000",
        "00010201000010100000",
        "00011111000011100000",
        "00000000000000000000",
    });
}

// The threshold image: dark, with a bright pair where the threshold stroke is pressed and a bright
// row of three pixels under its footprint that the pair does not touch.
core::NdArray speckledGrey()
{
    core::NdArray grey = zeros(10, 20);
    fill(grey, 2, 17, 2, 18, 200);
    fill(grey, 4, 15, 4, 17, 200);
    return grey;
}

}  // namespace

// Three strokes: a brush stamp closes ring A; a threshold stroke paints a bright pair and leaves a
// loose row of three; an erase takes one pixel of the speck. Each ends with the clean-up of label 1,
// which changes only what its own stroke painted.
TEST_P(StrokeEndCleanup, ChangesOnlyWhatTheStrokePaintedBelowTheSizes)
{
    const CleanupCase c = GetParam();
    core::NdArray label = cleanupFixture();
    const core::NdArray original = label.copy();
    LabelEditor editor;
    editor.setLabel(label);
    auto& s = editor.settings();
    s.tool = LabelTool::Brush;
    s.shape = ToolShape::Square;
    s.size = 1;
    s.fillHole = c.fillHole;
    s.removeRgn = c.removeRgn;
    editor.beginStroke(QPoint(2, 1), false, std::nullopt);
    editor.endStroke();
    s.tool = LabelTool::ThresholdLower;
    s.size = 5;
    s.offsetLower = 50;
    editor.beginStroke(QPoint(17, 2), false, speckledGrey());
    editor.endStroke();
    s.tool = LabelTool::Brush;
    s.size = 1;
    editor.beginStroke(QPoint(9, 3), true, std::nullopt);
    editor.endStroke();

    EXPECT_EQ(label.value({1, 2}), 1);
    EXPECT_EQ(label.value({2, 2}) == 1 && label.value({3, 3}) == 1, c.holeFilled);
    for (int col = 15; col <= 17; ++col) EXPECT_EQ(label.value({4, col}) == 0, c.speckleRemoved) << "column " << col;
    // The pair holds the point where the stroke was pressed: it stays, small as it is.
    EXPECT_EQ(label.value({2, 17}), 1);
    EXPECT_EQ(label.value({2, 18}), 1);
    // What was there before the strokes stays: the speck less its erased pixel, both rings and
    // their holes.
    EXPECT_EQ(label.value({3, 9}), 0);
    label.at<std::uint8_t>({3, 9}) = 1;
    const cv::Mat untouched = (label.asMat() != original.asMat())(cv::Rect(0, 5, 15, 5));
    EXPECT_EQ(cv::countNonZero(untouched), 0);
    for (auto [row, col] : {std::pair{2, 8}, {2, 9}, {3, 8}}) EXPECT_EQ(label.value({row, col}), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, StrokeEndCleanup,
                         testing::Values(CleanupCase{0, 0, false, false},     // 0 turns both off
                                         CleanupCase{4, 0, false, false},     // a hole of 4 is not below 4
                                         CleanupCase{5, 0, true, false},
                                         CleanupCase{0, 3, false, false},     // 3 pixels are not below 3
                                         CleanupCase{0, 4, false, true},
                                         CleanupCase{25, 25, true, true}));   // the toolbox's start values

TEST(LabelEditor, RemoveRegionKeepsPaintThatJoinsARegionFromBeforeTheStroke)
{
    // A long line of label 1 and a small speck, both there before; a threshold stroke paints a
    // bright column that touches the line, a bright pixel where it is pressed, and a loose pair.
    core::NdArray label = zeros(200, 200);
    fill(label, 125, 120, 199, 120, 1);
    fill(label, 95, 110, 95, 111, 1);
    core::NdArray grey = zeros(200, 200);
    fill(grey, 118, 121, 124, 121, 200);   // diagonal to the line's top pixel at row 125
    fill(grey, 122, 125, 122, 125, 200);
    fill(grey, 118, 128, 118, 129, 200);
    const core::NdArray original = label.copy();
    LabelEditor editor;
    editor.setLabel(label);
    auto& s = editor.settings();
    s.tool = LabelTool::ThresholdLower;
    s.shape = ToolShape::Square;
    s.size = 11;
    s.offsetLower = 50;
    s.removeRgn = 30;
    editor.beginStroke(QPoint(125, 122), false, grey);
    const LabelEdit end = editor.endStroke();
    EXPECT_FALSE(end.isNull());
    EXPECT_EQ(end.rect(), QRect(128, 118, 2, 1));   // the loose pair alone is taken back
    EXPECT_EQ(countValue(label, 1), 75 + 2 + 7 + 1);
    for (int row = 118; row <= 124; ++row) EXPECT_EQ(label.value({row, 121}), 1) << "row " << row;
    EXPECT_EQ(label.value({122, 125}), 1);
    EXPECT_EQ(label.value({95, 110}), 1);
    EXPECT_EQ(label.value({118, 128}), 0);

    // A brush stamp of 9 pixels, below the filter size, stays: it holds the point it was pressed at.
    s.tool = LabelTool::Brush;
    s.size = 3;
    editor.beginStroke(QPoint(100, 100), false, std::nullopt);
    EXPECT_TRUE(editor.endStroke().isNull());
    EXPECT_EQ(countValue(label, 1), 85 + 9);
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
