// The toolbox's tool and settings reach the plots of all four views (range bounds: view A only).
#include "BrevantDisplayFixture.h"

#include <QComboBox>
#include <QToolButton>

using ToolSettings = LabelingWindow;

TEST_F(ToolSettings, ToolButtonsAreExclusiveAndAllPlotsCarryTheTool)
{
    auto& form = *w().toolbox_form;
    form.toolButton_thres_range->click();
    for (host::TessaryPlot* p : plots()) EXPECT_EQ(p->labelTool(), QStringLiteral("thresholdbetween"));
    form.toolButton_brush->click();
    EXPECT_FALSE(form.toolButton_thres_range->isChecked());
    for (host::TessaryPlot* p : plots()) EXPECT_EQ(p->labelTool(), QStringLiteral("brush"));
    form.toolButton_brush->click();                       // the active tool again: off
    for (QToolButton* b : {form.toolButton_brush, form.toolButton_change_label, form.toolButton_thres_low,
                           form.toolButton_thres_up, form.toolButton_thres_range})
        EXPECT_FALSE(b->isChecked());
    for (host::TessaryPlot* p : plots()) EXPECT_EQ(p->labelTool(), QStringLiteral("off"));

    form.toolButton_change_label->click();
    core::LogCapture log;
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

TEST_F(ToolSettings, RangeBoundsStayInOrder)
{
    auto& form = *w().toolbox_form;
    form.spinBox_rg_up->setValue(25);
    form.spinBox_rg_low->setValue(30);
    EXPECT_EQ(form.spinBox_rg_low->value(), 25);
    form.spinBox_rg_low->setValue(-25);
    form.spinBox_rg_up->setValue(-30);
    EXPECT_EQ(form.spinBox_rg_up->value(), -25);
    EXPECT_EQ(form.spinBox_rg_low->value(), -25);
}
