/*
 * Drives the labeling plot with mouse, wheel and key events and checks both the label map and the
 * signals that come out. The derived fixture records every label edit the plot reports, so a case
 * can compare what was painted with what was announced. Edits arrive as previews while a stroke
 * paints, and as final ones for the clean-up at its end and for an undo. Other cases cover
 * panning, tool size and angle, blocked signals and hovering.
 */
#include "TessaryPlotFixture.h"

#include <QKeyEvent>
#include <QSignalSpy>

using labeltest::countValue;

namespace {

// What one edit report carried. The sharing with label is tested when the signal arrives and kept
// as a flag, so no array has to be held.
struct Reported {
    QRect rect;
    bool preview;
    int idx;
    bool sharesMap;
};

}  // namespace

class TessaryPlotPainting : public TessaryPlotFixture {
protected:
    void SetUp() override
    {
        // The plot exists only after the base SetUp. Connecting after it also keeps the reports
        // empty of anything signalled during the set-up.
        TessaryPlotFixture::SetUp();
        QObject::connect(plot, &host::TessaryPlot::sigLabelImageChanged, plot,
                         [this](core::NdArray img, bool preview, int idx, host::LabelEdit prev) {
                             reports.push_back({prev.rect(), preview, idx, img.sharesBufferWith(label)});
                         });
    }
    std::vector<Reported> reports;
};

TEST_F(TessaryPlotPainting, AMouseStrokeLeavesAContinuousLineInTheLabelColour)
{
    plot->setCurrentColorIndex(3);
    stroke({{5, 20}, {40, 20}, {40, 50}, {10, 55}});
    // Stroke points are (column, row) but label.value takes {row, column}. The mouse jumps 35
    // columns in a single move, so the pixels between have to be filled in by the plot.
    for (int c = 5; c <= 40; ++c) EXPECT_EQ(label.value({20, c}), 3) << "column " << c;
    for (int r = 20; r <= 50; ++r) EXPECT_EQ(label.value({r, 40}), 3) << "row " << r;
    EXPECT_EQ(label.value({5, 5}), 0);
    ASSERT_FALSE(reports.empty());
    for (const Reported& r : reports) {
        EXPECT_TRUE(r.sharesMap);   // the edited map itself, not a copy
        EXPECT_EQ(r.idx, 3);
    }
}

TEST_F(TessaryPlotPainting, OneClickReportsOneEditWithItsRectangle)
{
    press(10, 12);
    release(10, 12);
    ASSERT_EQ(reports.size(), 1u);
    // A square of size 3 centred on (10, 12) starts one pixel to the left and above, at (9, 11),
    // and covers 3 x 3 = 9 pixels.
    EXPECT_EQ(reports[0].rect, QRect(9, 11, 3, 3));
    EXPECT_TRUE(reports[0].preview);
    EXPECT_EQ(countValue(label, 1), 9);

    // Clicking the same spot again changes nothing and reports nothing.
    press(10, 12);
    release(10, 12);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(TessaryPlotPainting, TheStrokeEndCleanupIsReportedAsTheFinalEdit)
{
    // A ring of 5 x 5 open at the middle of its top; a click there closes it, and the 3 x 3 inside
    // becomes a hole below the fill size.
    labeltest::fill(label, 10, 8, 14, 12, 1);
    // The corners given to fill are inclusive and in the order row, column, row, column: rows 11
    // to 13 and columns 9 to 11 are emptied.
    labeltest::fill(label, 11, 9, 13, 11, 0);
    label.at<std::uint8_t>({10, 10}) = 0;
    plot->setFillHole(20);
    plot->setCursorSize(1);
    press(10, 10);
    release(10, 10);
    // The first report is the clicked pixel, the second the filled hole.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].preview);
    EXPECT_FALSE(reports[1].preview);
    EXPECT_EQ(reports[1].rect, QRect(9, 11, 3, 3));
    // 16 pixels of the closed ring and 9 of the filled hole.
    EXPECT_EQ(countValue(label, 1), 25);
}

TEST_F(TessaryPlotPainting, RightButtonErasesAndChangeLabelIgnoresIt)
{
    labeltest::fill(label, 0, 0, kSize - 1, kSize - 1, 2);
    plot->setCurrentColorIndex(1);
    // Erasing writes 0 over label 2 although the current label is 1.
    stroke({{10, 10}, {20, 10}}, Qt::RightButton);
    EXPECT_EQ(label.value({10, 15}), 0);
    EXPECT_EQ(label.value({30, 15}), 2);

    plot->setLabelTool("changelabel");
    // The same path is tried with the right button first, so the later change to 1 can only come
    // from the left button.
    stroke({{10, 30}, {20, 30}}, Qt::RightButton);
    EXPECT_EQ(label.value({30, 15}), 2);
    stroke({{10, 30}, {20, 30}});
    EXPECT_EQ(label.value({30, 15}), 1);
    EXPECT_EQ(label.value({10, 15}), 0);   // change-label never paints unlabelled pixels
}

TEST_F(TessaryPlotPainting, ThresholdToolsReadTheThresholdImage)
{
    // The shown image is flat; the threshold image has a bright left half. The stroke starts on the
    // bright side, so only that side passes "thresholdlower".
    core::NdArray grey(core::DType::UInt8, {kSize, kSize});
    labeltest::fill(grey, 0, 0, kSize - 1, kSize / 2 - 1, 200);
    plot->imageData_for_thresholding = grey;
    plot->setLabelTool("thresholdlower");
    plot->setOffset_lower(50);
    plot->setCursorSize(9);
    // A footprint of size 9 reaches 4 pixels to either side, so the sweep covers columns 24 to 40.
    // Columns 32 and 36 lie under it and stay empty because of their grey value; the bright half
    // ends at column 31.
    stroke({{28, 10}, {36, 10}});
    EXPECT_EQ(label.value({10, 28}), 1);
    EXPECT_EQ(label.value({10, 31}), 1);
    EXPECT_EQ(label.value({10, 32}), 0);
    EXPECT_EQ(label.value({10, 36}), 0);
}

TEST_F(TessaryPlotPainting, WithToolOffTheLeftButtonPansInsteadOfPainting)
{
    plot->setLabelTool("off");
    QSignalSpy manual(plot->vb, &graphics::ViewBox::sigRangeChangedManually);
    // Kept as a copy, so that the range after the drag can be compared with it.
    const auto before = plot->vb->viewRange();
    stroke({{10, 10}, {30, 30}});
    EXPECT_EQ(countValue(label, 1), 0);
    EXPECT_GE(manual.count(), 1);
    EXPECT_NE(plot->vb->viewRange(), before);
}

TEST_F(TessaryPlotPainting, CtrlWheelSizesAndShiftWheelTurnsTheTool)
{
    QSignalSpy sizes(plot, &host::TessaryPlot::sigToolSizeChanged);
    QSignalSpy angles(plot, &host::TessaryPlot::sigToolAngleChanged);
    const auto range = plot->vb->viewRange();
    // The spy on sizes is already listening, yet one report is expected in all: the wheel reports
    // a new size, a call from code does not.
    plot->setCursorSize(20);
    wheel(30, 30, 120, Qt::ControlModifier);
    wheel(30, 30, -120, Qt::ShiftModifier);
    ASSERT_EQ(sizes.count(), 1);
    // One notch up takes the size from 20 to 22.
    EXPECT_EQ(sizes.at(0).at(0).toInt(), 22);
    ASSERT_EQ(angles.count(), 1);
    EXPECT_EQ(angles.at(0).at(0).toInt(), 355);   // 0 turned back by 5 degrees
    EXPECT_EQ(plot->cursorItem->footprint().size(), 22);
    EXPECT_EQ(plot->vb->viewRange(), range);      // neither zoomed

    wheel(30, 30, 120, Qt::NoModifier);            // the plain wheel zooms
    EXPECT_NE(plot->vb->viewRange(), range);
    EXPECT_EQ(sizes.count(), 1);
}

TEST_F(TessaryPlotPainting, TheToolSizeStaysWithinItsMaximumWhateverSetsIt)
{
    EXPECT_EQ(plot->maximumCursorSize(), 500);
    QSignalSpy sizes(plot, &host::TessaryPlot::sigToolSizeChanged);
    plot->setCursorSize(450);
    // Even a step of one pixel a notch would bring 450 to the bound of 500 within these 50
    // notches.
    for (int notch = 0; notch < 50; ++notch) wheel(30, 30, 120, Qt::ControlModifier);
    EXPECT_EQ(plot->cursorSize(), 500);
    EXPECT_EQ(plot->cursorItem->footprint().size(), 500);
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_EQ(sizes.last().at(0).toInt(), 500);
    // No report may carry a size above the bound, not even for a moment before it is cut back.
    for (const QList<QVariant>& reported : sizes) EXPECT_LE(reported.at(0).toInt(), 500);
    const qsizetype reportsAtTheBound = sizes.count();
    wheel(30, 30, 120 * 1000, Qt::ControlModifier);   // a free-spinning wheel in one event
    EXPECT_EQ(plot->cursorSize(), 500);
    EXPECT_EQ(sizes.count(), reportsAtTheBound);       // nothing changed, nothing to report

    plot->setCursorSize(600);
    EXPECT_EQ(plot->cursorSize(), 500);
    plot->setMaximumCursorSize(40);   // a lower bound brings the size down with it
    EXPECT_EQ(plot->cursorSize(), 40);
    wheel(30, 30, 120, Qt::ControlModifier);
    EXPECT_EQ(plot->cursorSize(), 40);
    // A hundred notches down from 40 would go far below zero; the size stops at 1.
    wheel(30, 30, -120 * 100, Qt::ControlModifier);
    EXPECT_EQ(plot->cursorSize(), 1);
}

TEST_F(TessaryPlotPainting, CtrlZTakesBackTheLastStroke)
{
    stroke({{5, 5}, {20, 5}});
    stroke({{5, 30}, {20, 30}});
    const std::size_t before = reports.size();
    // The key event below goes to the scene, which hands key presses to its focus item; without
    // the focus the plot would not see it.
    plot->setFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(view->scene(), &key);
    EXPECT_EQ(label.value({30, 10}), 0);
    EXPECT_EQ(label.value({5, 10}), 1);
    ASSERT_EQ(reports.size(), before + 1);   // the undo is reported like an edit
    EXPECT_FALSE(reports.back().preview);
}

TEST_F(TessaryPlotPainting, BlockedSignalsStopTheEditReportsButNotTheViewBoxes)
{
    plot->blockSignals(true);
    // The view box is a QObject of its own, so blocking the plot's signals does not silence it.
    QSignalSpy manual(plot->vb, &graphics::ViewBox::sigRangeChangedManually);
    stroke({{5, 5}, {20, 5}});
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(label.value({5, 10}), 1);   // the edit itself happens
    plot->setLabelTool("off");
    stroke({{10, 10}, {30, 30}});
    EXPECT_GE(manual.count(), 1);

    plot->blockSignals(false);
    plot->setLabelTool("brush");
    // Rows 39 to 41 are still unpainted here. That matters because a stroke that changes nothing
    // reports nothing. The helper maps through the current view, so the points still name image
    // pixels after the pan.
    stroke({{5, 40}, {20, 40}});
    EXPECT_FALSE(reports.empty());
}

TEST_F(TessaryPlotPainting, HoverReportsTheImagePositionAndMovesTheCursor)
{
    QSignalSpy positions(plot, &host::TessaryPlot::sigMousePosChanged);
    moveTo(12, 30);
    ASSERT_GE(positions.count(), 1);
    const QPointF pos = positions.last().at(0).toPointF();
    // The mouse aims at the pixel's centre, 12.5; the tolerance takes in the rounding to whole
    // viewport positions.
    EXPECT_NEAR(pos.x(), 12.5, 0.5);
    EXPECT_NEAR(pos.y(), 30.5, 0.5);
    // The cursor item sits on the pixel's upper left corner, not at the exact mouse position.
    EXPECT_EQ(plot->cursorItem->pos(), QPointF(12, 30));
    EXPECT_TRUE(plot->cursorItem->isVisible());
}
