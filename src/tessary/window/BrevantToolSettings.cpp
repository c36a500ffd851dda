// The toolbox's tool and its settings, forwarded to the plots of the four views, so that the same
// tool paints the same way in whichever view the user works.
#include "window/Brevant.h"

#include "window/BrevantInteraction.h"
#include "log/BrevantLog.h"
#include "window/BrevantViews.h"
#include "panels/Jintor.h"
#include "views/Fenwix.h"
#include "host/plot/TessaryPlot.h"

#include <QComboBox>
#include <QToolButton>

namespace tessary {

namespace {

struct ToolEntry {
    const char* tool;        // the name toolChanged is given
    const char* plotTool;    // the plot's name for it
    QToolButton* Ui_Jintor::*button;
};

const ToolEntry kTools[] = {
    {"brush", "brush", &Ui_Jintor::toolButton_brush},
    {"changeLabel", "changelabel", &Ui_Jintor::toolButton_change_label},
    {"thresholdLow", "thresholdlower", &Ui_Jintor::toolButton_thres_low},
    {"thresholdUp", "thresholdupper", &Ui_Jintor::toolButton_thres_up},
    {"thresholdRange", "thresholdbetween", &Ui_Jintor::toolButton_thres_range},
};

// Calls `operation` on the plots of the four views, A to D.
template <class Operation> void onAllPlots(const BrevantClass& window, Operation&& operation)
{
    for (const LetteredView& v : letteredViews(window)) operation(*v.view->tessary_plot);
}

}  // namespace

void applyToolboxToPlot(const Ui_Jintor& toolbox, host::TessaryPlot& plot)
{
    QString tool = QStringLiteral("off");
    for (const ToolEntry& entry : kTools)
        if ((toolbox.*entry.button)->isChecked()) tool = QString::fromLatin1(entry.plotTool);
    plot.setLabelTool(tool);
    // The plot's sizes stay within the toolbox's, so that no view paints with a size it cannot show.
    plot.setMaximumCursorSize(toolbox.spinBox_size->maximum());
    plot.setCursorSize(toolbox.spinBox_size->value());
    plot.setToolShape(toolbox.comboBox_shape->currentText());
    plot.setToolAngle(toolbox.spinBox_angle->value());
    plot.setFillHole(toolbox.spinBox_hole->value());
    plot.setRemoveRgn(toolbox.spinBox_filt->value());
    plot.setOffset_lower(toolbox.spinBox_thres_low->value());
    plot.setOffset_upper(toolbox.spinBox_thres_up->value());
    plot.setLoDiff(toolbox.spinBox_rg_low->value());
    plot.setUpDiff(toolbox.spinBox_rg_up->value());
    plot.setDistanceFilterThreshold(toolbox.spinBox_dist_filt->value());
}

void BrevantClass::toolChanged(const QString& tool)
{
    for (const ToolEntry& entry : kTools) {
        if (tool != QLatin1String(entry.tool) || !toolbox_form) continue;
        for (const ToolEntry& other : kTools)
            if (&other != &entry) (toolbox_form.get()->*other.button)->setChecked(false);
        const bool on = (toolbox_form.get()->*entry.button)->isChecked();
        const QString plotTool = on ? QString::fromLatin1(entry.plotTool) : QStringLiteral("off");
        onAllPlots(*this, [&](host::TessaryPlot& plot) { plot.setLabelTool(plotTool); });
        break;
    }
    core::logDebug(lcBrevant(), "Tool changed: %s", tool);
}

void BrevantClass::onToolSizeChanged(int value)
{
    onAllPlots(*this, [value](host::TessaryPlot& plot) { plot.setCursorSize(value); });
}

void BrevantClass::onToolShapeChanged(const QString& shape)
{
    onAllPlots(*this, [&shape](host::TessaryPlot& plot) { plot.setToolShape(shape); });
}

void BrevantClass::onToolAngleChanged(int angle)
{
    onAllPlots(*this, [angle](host::TessaryPlot& plot) { plot.setToolAngle(angle); });
}

void BrevantClass::onToolHoleChanged(int hole_size)
{
    onAllPlots(*this, [hole_size](host::TessaryPlot& plot) { plot.setFillHole(hole_size); });
}

void BrevantClass::onToolFilterChanged(int filter_size)
{
    onAllPlots(*this, [filter_size](host::TessaryPlot& plot) { plot.setRemoveRgn(filter_size); });
}

void BrevantClass::onThresholdLowChanged(int value)
{
    onAllPlots(*this, [value](host::TessaryPlot& plot) { plot.setOffset_lower(value); });
}

void BrevantClass::onThresholdUpChanged(int value)
{
    onAllPlots(*this, [value](host::TessaryPlot& plot) { plot.setOffset_upper(value); });
}

void BrevantClass::onToolDistanceFilterChanged(int value)
{
    onAllPlots(*this, [value](host::TessaryPlot& plot) { plot.setDistanceFilterThreshold(value); });
}

void BrevantClass::onToolDistanceFilterApply()
{
    if (!toolbox_form) return;
    const int value = toolbox_form->spinBox_dist_filt->value();
    // Once, on the current image's map, through a view that shows it; the others follow its edit.
    // Every view running it would filter maps of images the user is not looking at.
    onAllPlots(*this, [value](host::TessaryPlot& plot) { plot.setDistanceFilterThreshold(value); });
    for (const LetteredView& v : letteredViews(*this)) {
        host::TessaryPlot& plot = *v.view->tessary_plot;
        if (!plot.labelImageData() || !isCurrentMap(*this, *plot.labelImageData())) continue;
        plot.applyDistanceFilter(value);
        return;
    }
}

void BrevantClass::onThresholdChanged(const QString& name, int value)
{
    if (!toolbox_form) return;
    QSpinBox* low = toolbox_form->spinBox_rg_low;
    QSpinBox* up = toolbox_form->spinBox_rg_up;
    // Not signal-blocked: the corrected box reports its value, which runs this once more.
    if (name == QLatin1String("low")) {
        if (value > up->value()) low->setValue(up->value());
    } else if (value < low->value()) {
        up->setValue(low->value());
    }
    onAllPlots(*this, [low, up](host::TessaryPlot& plot) {
        plot.setLoDiff(low->value());
        plot.setUpDiff(up->value());
    });
}

}  // namespace tessary
