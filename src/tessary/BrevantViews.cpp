// Set-up step 6: the four labeler views. Each is created with the window as parent, reports its
// plot's events to the window's shared handlers with its letter, gets the toolbox's first tool
// settings and the label colours, and is placed into its dock.
#include "Brevant.h"
#include "BrevantViews.h"

#include "Jintor.h"
#include "Vintrel/Fenwix.h"
#include "core/Errors.h"
#include "core/SlotGuard.h"
#include "graphics/dock/Dock.h"
#include "host/TessaryPlot.h"

namespace tessary {

void bindLabelerPlot(host::TessaryPlot* plot, const QString& letter, QObject* context, const LabelerPlotHandlers& handlers)
{
    QObject::connect(plot, &host::TessaryPlot::sigMousePosChanged, context, [handlers, letter](QPointF x) {
        core::guarded("onMousePosChanged", [&] { handlers.mousePos(x, letter); });
    });
    QObject::connect(plot, &host::TessaryPlot::sigToolSizeChanged, context, [handlers, letter](int x) {
        core::guarded("onToolSizeChangedFromPlot", [&] { handlers.toolSize(x, letter); });
    });
    QObject::connect(plot, &host::TessaryPlot::sigToolAngleChanged, context, [handlers, letter](int x) {
        core::guarded("onToolAngleChangedFromPlot", [&] { handlers.toolAngle(x, letter); });
    });
    QObject::connect(plot, &host::TessaryPlot::sigLabelImageChanged, context,
                     [handlers, letter](const core::NdArray& img, bool preview, int idx, const host::LabelEdit& prev) {
                         core::guarded("onLabelImageChanged", [&] { handlers.labelImage(img, preview, idx, prev, letter); });
                     });
    QObject::connect(plot->vb, &graphics::ViewBox::sigRangeChangedManually, context,
                     [handlers, letter](graphics::AxisMask vmsk) {
                         core::guarded("onViewRangeChanged", [&] { handlers.viewRange(vmsk, letter); });
                     });
}

void BrevantClass::setupLabelerWidgets()
{
    // 1. the views, each stored at once
    widget_labeler_a = new Fenwix(this);
    widget_labeler_b = new Fenwix(this);
    widget_labeler_c = new Fenwix(this);
    widget_labeler_d = new Fenwix(this);

    // 2-3. their plots report to the shared handlers with the view's letter
    const LabelerPlotHandlers handlers{
        [this](const QPointF& pos, const QString& letter) { onMousePosChanged(pos, letter); },
        [this](int value, const QString& letter) { onToolSizeChangedFromPlot(value, letter); },
        [this](int value, const QString& letter) { onToolAngleChangedFromPlot(value, letter); },
        [this](const core::NdArray& img, bool preview, int idx, const host::LabelEdit& prev, const QString& letter) {
            onLabelImageChanged(img, preview, idx, prev, letter);
        },
        [this](const graphics::AxisMask& mask, const QString& letter) { onViewRangeChanged(mask, letter); },
    };
    const std::pair<Fenwix*, QString> views[] = {{widget_labeler_a, QStringLiteral("A")},
                                                 {widget_labeler_b, QStringLiteral("B")},
                                                 {widget_labeler_c, QStringLiteral("C")},
                                                 {widget_labeler_d, QStringLiteral("D")}};
    for (const auto& [view, letter] : views) bindLabelerPlot(view->tessary_plot, letter, this, handlers);

    // 4-5. the toolbox's values as they stand: size on all views, thresholds on the image view only
    if (!toolbox_form) throw core::AttributeError("the toolbox form is not set up yet");
    for (const auto& [view, letter] : views) view->tessary_plot->setCursorSize(toolbox_form->spinBox_size->value());
    host::TessaryPlot* imagePlot = widget_labeler_a->tessary_plot;
    imagePlot->setLoDiff(toolbox_form->spinBox_rg_low->value());
    imagePlot->setUpDiff(toolbox_form->spinBox_rg_up->value());
    imagePlot->setOffset_lower(toolbox_form->spinBox_thres_low->value());
    imagePlot->setOffset_upper(toolbox_form->spinBox_thres_up->value());
    imagePlot->setShowCenterPoint(false);

    // 6. one colour table for all four
    const core::LabelColorTable colors = _get_label_colors();
    for (const auto& [view, letter] : views) view->tessary_plot->setLabelColors(colors);

    // 7-8. host docks, then placement
    graphics::Dock* const docks[] = {dock_a, dock_b, dock_c, dock_d};
    for (graphics::Dock* dock : docks)
        if (!dock) throw core::AttributeError("the view docks are not set up yet");
    for (std::size_t i = 0; i < 4; ++i) views[i].first->setHostDock(docks[i]);
    for (std::size_t i = 0; i < 4; ++i) docks[i]->addWidget(views[i].first);
}

}  // namespace tessary
