// The toolbox's tool and settings reach the plots of all four views, from the set-up on.
#include "BrevantDisplayFixture.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QTest>
#include <QToolButton>

#include <opencv2/core.hpp>

#include <functional>

// Changes the toolbox widgets and compares the settings held by the plots of views A to D with
// them. The shared helper reads each expected value from the toolbox form at the moment of the
// call, so a test can change a widget and call it again without restating numbers. The tests that
// don't use the helper expect literal values, which also catches a toolbox and plots that agree on
// a wrong one. One test sends mouse clicks to views A and B and counts painted pixels in the label
// map.
class ToolSettings : public LabelingWindow {
protected:
    // Every tool setting of every plot equals what the toolbox shows.
    void expectPlotsShowTheToolbox(const std::string& after)
    {
        const Ui_Jintor& form = *w().toolbox_form;
        // "off" stands for no checked button. If several were checked, the last one in the array
        // would win here, so the exclusiveness of the buttons has a test of its own.
        QString tool = QStringLiteral("off");
        const std::pair<QToolButton*, const char*> buttons[] = {
            {form.toolButton_brush, "brush"}, {form.toolButton_change_label, "changelabel"},
            {form.toolButton_thres_low, "thresholdlower"}, {form.toolButton_thres_up, "thresholdupper"},
            {form.toolButton_thres_range, "thresholdbetween"}};
        for (const auto& [button, name] : buttons)
            if (button->isChecked()) tool = QString::fromLatin1(name);
        for (char v : {'A', 'B', 'C', 'D'}) {
            const host::TessaryPlot& p = *plot(v);
            // The same eleven expectations run for four views after each change, so a failure
            // needs both the step and the view to be traceable.
            SCOPED_TRACE(after + ", view " + v);
            EXPECT_EQ(p.labelTool(), tool);
            EXPECT_EQ(p.cursorSize(), form.spinBox_size->value());
            EXPECT_EQ(p.toolShape(), form.comboBox_shape->currentText());
            EXPECT_EQ(p.toolAngle(), form.spinBox_angle->value());
            EXPECT_EQ(p.fillHole(), form.spinBox_hole->value());
            EXPECT_EQ(p.removeRgn(), form.spinBox_filt->value());
            EXPECT_EQ(p.offset_lower(), form.spinBox_thres_low->value());
            EXPECT_EQ(p.offset_upper(), form.spinBox_thres_up->value());
            EXPECT_EQ(p.loDiff(), form.spinBox_rg_low->value());
            EXPECT_EQ(p.upDiff(), form.spinBox_rg_up->value());
            EXPECT_EQ(p.distanceFilterThreshold(), form.spinBox_dist_filt->value());
        }
    }
};

TEST_F(ToolSettings, EveryPlotPaintsWithWhatTheToolboxShowsFromTheStartAndAfterEachChange)
{
    Ui_Jintor& form = *w().toolbox_form;
    // The toolbox starts with hole filling and region filter on: the plots do too.
    EXPECT_GT(form.spinBox_hole->value(), 0);
    EXPECT_GT(form.spinBox_filt->value(), 0);
    expectPlotsShowTheToolbox("set-up");

    // The steps run in this order on one window and nothing is reset between them. "range crossed"
    // relies on "range up" having left the upper bound at 0: asking for a lower bound of 5 then
    // crosses it, and the plots must hold what the toolbox settled on, not the 5. The last step
    // turns the tool off by clicking the button that the first step turned on.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"tool", [&] { form.toolButton_thres_range->click(); }},
        {"size", [&] { form.spinBox_size->setValue(40); }},
        {"shape", [&] { form.comboBox_shape->setCurrentText(QStringLiteral("rod")); }},
        {"angle", [&] { form.spinBox_angle->setValue(30); }},
        {"holes", [&] { form.spinBox_hole->setValue(12); }},
        {"filter", [&] { form.spinBox_filt->setValue(0); }},
        {"lower offset", [&] { form.spinBox_thres_low->setValue(7); }},
        {"upper offset", [&] { form.spinBox_thres_up->setValue(9); }},
        {"range low", [&] { form.spinBox_rg_low->setValue(-3); }},
        {"range up", [&] { form.spinBox_rg_up->setValue(0); }},
        {"range crossed", [&] { form.spinBox_rg_low->setValue(5); }},
        {"tool off", [&] { form.toolButton_thres_range->click(); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        expectPlotsShowTheToolbox(what);
    }
}

TEST_F(ToolSettings, ToolButtonsAreExclusiveAndAllPlotsCarryTheTool)
{
    auto& form = *w().toolbox_form;
    form.toolButton_thres_range->click();
    for (host::TessaryPlot* p : plots()) EXPECT_EQ(p->labelTool(), QStringLiteral("thresholdbetween"));
    form.toolButton_brush->click();
    // The test never unchecks the range button itself; clicking the brush has to do it.
    EXPECT_FALSE(form.toolButton_thres_range->isChecked());
    for (host::TessaryPlot* p : plots()) EXPECT_EQ(p->labelTool(), QStringLiteral("brush"));
    form.toolButton_brush->click();                       // the active tool again: off
    for (QToolButton* b : {form.toolButton_brush, form.toolButton_change_label, form.toolButton_thres_low,
                           form.toolButton_thres_up, form.toolButton_thres_range})
        EXPECT_FALSE(b->isChecked());
    for (host::TessaryPlot* p : plots()) EXPECT_EQ(p->labelTool(), QStringLiteral("off"));

    form.toolButton_change_label->click();
    core::LogCapture log;
    // No toolbox button stands for "eraser", so the handler is called directly. The call is
    // logged, but the checked button and the plots' tool stay as they were.
    w().toolChanged(QStringLiteral("eraser"));
    EXPECT_TRUE(form.toolButton_change_label->isChecked());
    for (host::TessaryPlot* p : plots()) EXPECT_EQ(p->labelTool(), QStringLiteral("changelabel"));
    EXPECT_EQ(log.count(QStringLiteral("Tessary: Tool changed: eraser")), 1);
}

TEST_F(ToolSettings, SettingsReachAllFourPlots)
{
    auto& form = *w().toolbox_form;
    form.spinBox_size->setValue(40);
    form.comboBox_shape->setCurrentText(QStringLiteral("rod"));
    form.spinBox_angle->setValue(30);
    form.spinBox_hole->setValue(12);
    form.spinBox_filt->setValue(9);
    // Goes through the window's handler and not the spin box, so the 4 is checked in the plots
    // alone.
    w().onToolDistanceFilterChanged(4);
    for (host::TessaryPlot* p : plots()) {
        EXPECT_EQ(p->cursorSize(), 40);
        EXPECT_EQ(p->toolShape(), QStringLiteral("rod"));
        EXPECT_EQ(p->toolAngle(), 30);
        EXPECT_EQ(p->fillHole(), 12);
        EXPECT_EQ(p->removeRgn(), 9);
        EXPECT_EQ(p->distanceFilterThreshold(), 4);
    }
}

// The same click paints the same pixels in whichever view it lands: a range of 0..0 paints only
// pixels equal to the one under the cursor, in view B as in view A.
TEST_F(ToolSettings, AThresholdRangeOfZeroPaintsTheSameInEveryView)
{
    showAllViews();
    addSet(image(40, 40), image(40, 40));
    showFirst();
    auto& form = *w().toolbox_form;
    form.toolButton_thres_range->click();
    form.spinBox_rg_up->setValue(0);
    form.spinBox_rg_low->setValue(0);
    form.spinBox_size->setValue(9);
    // Region filter and hole filling are set to zero so that the pixel count below rests on the
    // range alone.
    form.spinBox_filt->setValue(0);
    form.spinBox_hole->setValue(0);
    for (char v : {'A', 'B'}) {
        host::TessaryPlot* p = plot(v);
        QGraphicsView* view = p->scene()->views().value(0);
        ASSERT_NE(view, nullptr);
        // 20.5 is the middle of pixel 20, which spans 20 to 21. Mapping through the item and the
        // scene finds that pixel at whatever zoom the view has.
        const QPoint at = view->mapFromScene(p->imageItem->mapToScene(QPointF(20.5, 20.5)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(cv::countNonZero(map(0).asMat()), 1) << v;   // every pixel of the image differs
        // Both views paint into this one map. Without clearing it, the pixel left by view A would
        // make the count 1 for view B even if B painted nothing.
        map(0).asMat().setTo(0);
    }
}

TEST_F(ToolSettings, RangeBoundsStayInOrder)
{
    auto& form = *w().toolbox_form;
    form.spinBox_rg_up->setValue(25);
    // The bound being moved gives way, not the other one: a lower bound of 30 stops at the upper
    // 25, and below, an upper bound of -30 stops at the lower -25. Equal bounds are allowed.
    form.spinBox_rg_low->setValue(30);
    EXPECT_EQ(form.spinBox_rg_low->value(), 25);
    form.spinBox_rg_low->setValue(-25);
    form.spinBox_rg_up->setValue(-30);
    EXPECT_EQ(form.spinBox_rg_up->value(), -25);
    EXPECT_EQ(form.spinBox_rg_low->value(), -25);
}
