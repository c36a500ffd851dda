// The tool size in force is the size the toolbox shows, in all four views: Ctrl+wheel in a view
// stops at the toolbox's range, and clicks at the toolbox's start values (fill holes and region
// filter on) paint their footprint in whichever view they land.
#include "BrevantDisplayFixture.h"

#include "host/plot/ToolFootprint.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <opencv2/core.hpp>

// Checks that the toolbox, the plots and their cursor footprints agree on one tool size, whether
// the spin box or Ctrl+wheel changes it, and that clicks paint exactly that footprint. The set-up
// shows the views, loads a 64 by 64 image set and turns the brush on, which the clicks depend on.
// The helpers turn image pixels into viewport points and send Qt events there, so the views' own
// event handling is part of what is tested.
class ToolSizeBound : public LabelingWindow {
protected:
    void SetUp() override
    {
        LabelingWindow::SetUp();
        showAllViews();
        addSet(image(64, 64), image(64, 64, 9));
        showFirst();
        w().toolbox_form->toolButton_brush->click();
    }
    QGraphicsView* viewOf(char letter) { return plot(letter)->scene()->views().value(0); }
    // The added half aims at the middle of the image pixel, which keeps the rounding to whole
    // viewport positions away from the pixel's edge.
    QPoint at(char letter, int x, int y)
    {
        return viewOf(letter)->mapFromScene(plot(letter)->imageItem->mapToScene(QPointF(x + 0.5, y + 0.5)));
    }
    void click(char letter, int x, int y)
    {
        QTest::mousePress(viewOf(letter)->viewport(), Qt::LeftButton, Qt::NoModifier, at(letter, x, y));
        QTest::mouseRelease(viewOf(letter)->viewport(), Qt::LeftButton, Qt::NoModifier, at(letter, x, y));
    }
    void ctrlWheel(char letter, int notches)
    {
        QWidget* viewport = viewOf(letter)->viewport();
        const QPointF pos = at(letter, 32, 32);
        // Qt reports wheel angles in eighths of a degree, and a usual notch is 15 degrees, hence
        // 120. One notch down gives -120, a thousand up give 120000 in a single event.
        QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    void expectEverySizeIs(int size, const std::string& after)
    {
        SCOPED_TRACE(after);
        EXPECT_EQ(w().toolbox_form->spinBox_size->value(), size);
        for (char v : {'A', 'B', 'C', 'D'}) {
            EXPECT_EQ(plot(v)->cursorSize(), size) << v;
            EXPECT_EQ(plot(v)->cursorItem->footprint().size(), size) << v;
        }
    }
};

TEST_F(ToolSizeBound, FiftyCtrlWheelNotchesFrom450StopAtTheToolboxMaximumInEveryView)
{
    QSpinBox* size = w().toolbox_form->spinBox_size;
    // The 500 expected below rests on this maximum.
    ASSERT_EQ(size->maximum(), 500);
    size->setValue(450);
    expectEverySizeIs(450, "the toolbox set to 450");

    for (int notch = 0; notch < 50; ++notch) ctrlWheel('A', 1);
    expectEverySizeIs(500, "fifty notches up in view A");
    ctrlWheel('C', 1000);   // a free-spinning wheel in one event
    expectEverySizeIs(500, "a thousand notches up in view C");

    // Notches beyond the maximum must not add up: the first one down already has to move the size
    // from 500 to 450.
    ctrlWheel('C', -1);
    expectEverySizeIs(450, "one notch down in view C");
    for (int notch = 0; notch < 80; ++notch) ctrlWheel('B', -1);
    expectEverySizeIs(size->minimum(), "eighty notches down in view B");
}

TEST_F(ToolSizeBound, ClicksOfSizesOneThreeAndFiveAtTheStartValuesPaintTheirFootprints)
{
    const Ui_Jintor& form = *w().toolbox_form;
    ASSERT_EQ(form.spinBox_hole->value(), 25);
    ASSERT_EQ(form.spinBox_filt->value(), 25);
    const std::optional<host::ToolShape> shape = host::toolShapeFromName(form.comboBox_shape->currentText());
    ASSERT_TRUE(shape.has_value());

    // Collects the footprints of all clicks so far, as the label map does, so a click that
    // disturbs an earlier one fails too.
    core::NdArray expected = zeros(64, 64);
    const struct {
        char view;
        int size;
        QPoint where;
    } clicks[] = {{'A', 1, {10, 10}}, {'B', 3, {30, 12}}, {'C', 5, {50, 14}}, {'D', 5, {12, 50}}, {'A', 3, {40, 45}}};
    for (const auto& c : clicks) {
        form.spinBox_size->setValue(c.size);
        click(c.view, c.where.x(), c.where.y());
        const host::ToolFootprint footprint(*shape, c.size, form.spinBox_angle->value());
        const QRect r = footprint.rectAt(c.where);
        // The mask limits the write to the shape's own pixels inside the rectangle. Each click
        // lies at least 10 pixels from the border, because OpenCV throws for a rectangle that
        // leaves the matrix.
        expected.asMat()(cv::Rect(r.x(), r.y(), r.width(), r.height())).setTo(1, footprint.mask());
        const cv::Mat differs = map(0).asMat() != expected.asMat();
        EXPECT_EQ(cv::countNonZero(differs), 0) << "size " << c.size << " in view " << c.view;
    }
}
