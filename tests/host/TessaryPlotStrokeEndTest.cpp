// Strokes that end without their release (a menu, a lost release, a lost focus), the right button
// and context menus as the window system delivers them, touchpad wheels, the mouse leaving the view,
// and the stroke-end clean-up of an erasing stroke and of the holes a stroke closes.
#include "TessaryPlotFixture.h"

#include <QMenu>
#include <QSignalSpy>

#include <cmath>

using labeltest::countValue;

class TessaryPlotStrokeEnd : public TessaryPlotFixture {
protected:
    // Through the window, as the window system delivers them: a right press there also asks for
    // a context menu.
    QPoint inWindow(int x, int y) const { return view->viewport()->mapTo(view.get(), at(x, y)); }
    void windowPress(int x, int y, Qt::MouseButton button)
    {
        QTest::mousePress(view->windowHandle(), button, Qt::NoModifier, inWindow(x, y));
    }
    void windowMove(int x, int y) { QTest::mouseMove(view->windowHandle(), inWindow(x, y)); }
    void windowRelease(int x, int y, Qt::MouseButton button)
    {
        QTest::mouseRelease(view->windowHandle(), button, Qt::NoModifier, inWindow(x, y));
    }
    static void closePopups()
    {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        QApplication::processEvents();
    }
    void TearDown() override { closePopups(); }
};

TEST_F(TessaryPlotStrokeEnd, RightClickErasesWithoutAMenuAndTheBrushPaintsAfterIt)
{
    ASSERT_NE(view->windowHandle(), nullptr);
    labeltest::fill(label, 0, 0, kSize - 1, kSize - 1, 2);
    plot->setCurrentColorIndex(1);

    windowPress(10, 10, Qt::RightButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);   // no menu over a tool that erases
    windowRelease(10, 10, Qt::RightButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(label.value({10, 10}), 0);
    EXPECT_FALSE(plot->strokeActive());

    // A right drag erases along its way.
    windowPress(10, 30, Qt::RightButton);
    windowMove(20, 30);
    windowRelease(20, 30, Qt::RightButton);
    for (int c = 10; c <= 20; ++c) EXPECT_EQ(label.value({30, c}), 0) << "column " << c;
    EXPECT_EQ(label.value({40, 15}), 2);

    // The brush still paints.
    windowPress(40, 50, Qt::LeftButton);
    windowMove(50, 50);
    windowRelease(50, 50, Qt::LeftButton);
    for (int c = 40; c <= 50; ++c) EXPECT_EQ(label.value({50, c}), 1) << "column " << c;
}

TEST_F(TessaryPlotStrokeEnd, WithoutAToolTheSceneMenuOpensAtTheRelease)
{
    plot->setLabelTool("off");
    windowPress(20, 20, Qt::RightButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    windowRelease(20, 20, Qt::RightButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Export..."));
    closePopups();

    // With the change-label tool the right button does nothing on the image: the menu may open.
    plot->setLabelTool("changelabel");
    windowPress(20, 20, Qt::RightButton);
    windowRelease(20, 20, Qt::RightButton);
    EXPECT_NE(QApplication::activePopupWidget(), nullptr);
}

TEST_F(TessaryPlotStrokeEnd, AStrokeWhoseReleaseIsLostEndsWithItsCleanupAndOneUndoStep)
{
    QSignalSpy edits(plot, &host::TessaryPlot::sigLabelImageChanged);
    QSignalSpy ends(plot, &host::TessaryPlot::sigStrokeEnded);
    plot->setRemoveRgn(5);   // a clean-up that has nothing to remove still ends the stroke
    press(10, 10);
    moveTo(20, 10);
    ASSERT_TRUE(plot->strokeActive());
    // The release happens over another widget: this view never sees it.
    QWidget elsewhere;
    QTest::mouseRelease(&elsewhere, Qt::LeftButton);
    moveTo(30, 30);   // the next move shows the button up
    EXPECT_FALSE(plot->strokeActive());
    EXPECT_EQ(label.value({10, 20}), 1);
    EXPECT_EQ(label.value({30, 30}), 0);   // the move after the lost release paints nothing
    EXPECT_EQ(plot->undoDepth(), 1u);
    EXPECT_EQ(ends.count(), 1);            // and the stroke said that it ended, once

    // A press whose release was lost is ended by the next press, which paints its own stroke.
    press(10, 40);
    QTest::mouseRelease(&elsewhere, Qt::LeftButton);
    press(40, 40);
    release(40, 40);
    EXPECT_EQ(label.value({40, 40}), 1);
    EXPECT_EQ(plot->undoDepth(), 3u);
    EXPECT_TRUE(plot->undo());
    EXPECT_EQ(label.value({40, 40}), 0);
    EXPECT_EQ(label.value({40, 10}), 1);
    EXPECT_GE(edits.count(), 4);
    EXPECT_EQ(ends.count(), 3);
}

TEST_F(TessaryPlotStrokeEnd, LosingTheFocusOrTheMapEndsTheStroke)
{
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    press(10, 10);
    moveTo(20, 10);
    ASSERT_TRUE(plot->strokeActive());
    ASSERT_TRUE(plot->hasFocus());
    plot->clearFocus();
    EXPECT_FALSE(plot->strokeActive());

    press(10, 30);
    ASSERT_TRUE(plot->strokeActive());
    plot->setLabelImageData(labeltest::zeros(kSize, kSize));   // another map is shown
    EXPECT_FALSE(plot->strokeActive());
    release(10, 30);
    press(30, 30);
    release(30, 30);
    EXPECT_EQ(countValue(*plot->labelImageData(), 1), 9);
}

TEST_F(TessaryPlotStrokeEnd, ARefusedEditLeavesTheMapUntouched)
{
    bool allowed = false;
    int asked = 0;
    plot->setEditPermission([&](const core::NdArray& map) {
        ++asked;
        EXPECT_TRUE(map.sharesBufferWith(label));
        return allowed;
    });
    QSignalSpy manual(plot->vb, &graphics::ViewBox::sigRangeChangedManually);
    stroke({{10, 10}, {20, 10}});
    EXPECT_EQ(countValue(label, 1), 0);
    EXPECT_EQ(manual.count(), 0);   // nor does the refused press pan
    labeltest::fill(label, 50, 50, 50, 50, 1);
    plot->applyDistanceFilter(0);
    EXPECT_EQ(label.value({50, 50}), 1);
    EXPECT_GE(asked, 2);

    allowed = true;
    stroke({{10, 10}, {20, 10}});
    EXPECT_EQ(label.value({10, 15}), 1);
    allowed = false;
    EXPECT_FALSE(plot->undo());
    EXPECT_EQ(label.value({10, 15}), 1);
}

TEST_F(TessaryPlotStrokeEnd, ErasingAHoleKeepsItWhilePaintingFillsOnlyTheHolesItCloses)
{
    labeltest::fill(label, 10, 10, 40, 40, 1);
    plot->setFillHole(25);
    plot->setCursorSize(3);
    stroke({{25, 25}}, Qt::RightButton);   // a 3 x 3 hole of 9 pixels, below the fill size
    EXPECT_EQ(countValue(label, 0), kSize * kSize - 31 * 31 + 9);
    EXPECT_EQ(label.value({25, 25}), 0);

    // A painting stroke leaves the holes that were there before it, near as they are.
    labeltest::fill(label, 30, 30, 30, 30, 0);
    labeltest::fill(label, 34, 34, 34, 34, 0);
    stroke({{34, 34}});
    EXPECT_EQ(label.value({34, 34}), 1);
    EXPECT_EQ(label.value({30, 30}), 0);
    EXPECT_EQ(countValue(label, 0), kSize * kSize - 31 * 31 + 9 + 1);

    // A notch open to the outside: a stamp over its mouth closes it, and what is left of it fills.
    labeltest::fill(label, 20, 10, 21, 12, 0);
    stroke({{10, 20}});
    EXPECT_EQ(label.value({20, 12}), 1);
    EXPECT_EQ(label.value({21, 12}), 1);
    EXPECT_EQ(label.value({30, 30}), 0);
}

TEST_F(TessaryPlotStrokeEnd, TouchpadStepsAddUpToWholeNotches)
{
    plot->setCursorSize(20);
    QSignalSpy sizes(plot, &host::TessaryPlot::sigToolSizeChanged);
    const auto range = plot->vb->viewRange();
    for (int step = 0; step < 3; ++step) wheel(30, 30, 30, Qt::ControlModifier);
    EXPECT_EQ(sizes.count(), 0);   // three quarters of a notch
    wheel(30, 30, 30, Qt::ControlModifier);
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(plot->cursorSize(), 22);
    wheel(30, 30, 240, Qt::ControlModifier);   // two notches at once
    EXPECT_EQ(plot->cursorSize(), 26);
    EXPECT_EQ(plot->vb->viewRange(), range);   // no step zoomed

    QSignalSpy angles(plot, &host::TessaryPlot::sigToolAngleChanged);
    for (int step = 0; step < 8; ++step) wheel(30, 30, -15, Qt::ShiftModifier);
    ASSERT_EQ(angles.count(), 1);
    EXPECT_EQ(plot->toolAngle(), 355);
}

TEST_F(TessaryPlotStrokeEnd, TheCursorGoesWhenTheMouseLeavesTheView)
{
    QSignalSpy positions(plot, &host::TessaryPlot::sigMousePosChanged);
    moveTo(12, 30);
    ASSERT_TRUE(plot->cursorItem->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->viewport(), &leave);
    EXPECT_FALSE(plot->cursorItem->isVisible());
    ASSERT_GE(positions.count(), 2);
    const QPointF last = positions.last().at(0).toPointF();
    EXPECT_TRUE(std::isnan(last.x()) && std::isnan(last.y()));   // nowhere over the image

    // A mirrored cursor told "nowhere" hides as well.
    plot->setCursorPos(QPointF(5, 5));
    EXPECT_TRUE(plot->cursorItem->isVisible());
    plot->setCursorPos(last);
    EXPECT_FALSE(plot->cursorItem->isVisible());
}
