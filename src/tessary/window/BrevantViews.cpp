// Set-up step 6: the four labeler views. Each is created with the window as parent, reports its
// plot's events to the window's shared handlers with its letter, gets the toolbox's tool settings
// and the label colours, and is placed into its dock. A view edits only the current image's
// selected map, and catches up with the current image whenever it is shown again.
#include "window/Brevant.h"
#include "window/BrevantViews.h"

#include "window/BrevantInteraction.h"
#include "window/BrevantStatusPacing.h"
#include "log/BrevantLog.h"
#include "maps/LabelMapFitting.h"
#include "panels/Jintor.h"
#include "views/Fenwix.h"
#include "core/Errors.h"
#include "core/Logging.h"
#include "core/SlotGuard.h"
#include "graphics/dock/Dock.h"
#include "host/plot/TessaryPlot.h"

#include <QEvent>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace tessary {

namespace {

// Runs `onShow` each time the watched widget becomes visible (its dock shown again, its tab chosen).
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget* watched, std::function<void()> onShow) : QObject(watched), onShow_(std::move(onShow))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) core::guarded("refreshViewIfStale", onShow_);
        return false;
    }

private:
    std::function<void()> onShow_;
};

bool sameArray(const core::NdArray& a, const core::NdArray& b)
{
    return a.sharesBufferWith(b) && a.data() == b.data() && a.shape() == b.shape() && a.strides() == b.strides();
}

bool sameArray(const std::optional<core::NdArray>& a, const std::optional<core::NdArray>& b)
{
    if (!a || !b) return !a && !b;
    return sameArray(*a, *b);
}

// A plot may edit only the current image's selected map: the edit is bound to it (and to its image)
// in the model here. A view that shows another map (left behind while it was hidden) is brought up
// to date instead, right after the refused event.
bool allowEdit(BrevantClass& window, const QString& letter, const core::NdArray& map)
{
    switch (window.series().beginEdit(map)) {
    case EditRefusal::None: return true;
    case EditRefusal::ImageLoading:
        // The current image is being read: the views still show the one before it, and nothing
        // edits either image until it is shown.
        if (window.statusbar)
            window.statusbar->showMessage(QStringLiteral("Image %1 is still loading; painting waits until it is shown.")
                                              .arg(window.series().currentIndex() + 1),
                                          5000);
        return false;
    case EditRefusal::NotCurrentMap: break;
    }
    core::logWarning(lcBrevant(), "View %s showed a label map that is not the current image's; edit refused.", letter);
    if (window.statusbar)
        window.statusbar->showMessage(QStringLiteral("This view showed another image's label map; it now shows the current image."),
                                      5000);
    QTimer::singleShot(0, &window, [&window, letter] {
        core::guarded("refreshViewIfStale", [&] { refreshViewIfStale(window, letter); });
    });
    return false;
}

}  // namespace

void showOnPlot(BrevantClass& window, host::TessaryPlot* plot, const std::optional<core::NdArray>& image,
                const core::NdArray& label)
{
    plot->setImage(host::TessaryPlot::SetImageCall{image, {}});
    window._set_label_image_on_plot(plot, label, image);
    plot->plot();
    const bool cursorShown = plot->cursorItem->isVisible();
    plot->cursorItem->setVisible(false);
    plot->vb->autoRange();
    plot->cursorItem->setVisible(cursorShown);
}

void clearViews(const std::vector<Fenwix*>& views)
{
    for (Fenwix* view : views) {
        if (view->tessary_plot) view->tessary_plot->clear();
        view->_shown_image.reset();
    }
}

bool showsImage(const Fenwix& view, const core::NdArray& image)
{
    return view._shown_image && sameArray(*view._shown_image, image);
}

void refreshViewIfStale(BrevantClass& window, const QString& letter)
{
    Fenwix* view = viewOfLetter(window, letter);
    const core::NdArray* map = currentSelectedMap(window);
    if (!view || !map) return;
    const std::optional<core::NdArray> image = viewImageAt(window, letter, currentImageIndex(window));
    const std::optional<SpatialShape> shape = _spatial_shape(image);
    const bool mapFits = shape && map->shape() == core::NdArray::Shape{shape->first, shape->second};
    const std::optional<core::NdArray>& shownMap = view->tessary_plot->labelImageData();
    const bool mapShown = shownMap ? sameArray(*shownMap, *map) : !mapFits;
    if (sameArray(view->_shown_image, image) && mapShown) return;
    showOnPlot(window, view->tessary_plot, image, *map);
}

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
    if (handlers.strokeEnded)
        QObject::connect(plot, &host::TessaryPlot::sigStrokeEnded, context, [handlers, letter] {
            core::guarded("onStrokeEnded", [&] { handlers.strokeEnded(letter); });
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
        [this](const QString&) { labelPercentTextOf(*this).showWaiting(); },
    };
    const std::pair<Fenwix*, QString> views[] = {{widget_labeler_a, QStringLiteral("A")},
                                                 {widget_labeler_b, QStringLiteral("B")},
                                                 {widget_labeler_c, QStringLiteral("C")},
                                                 {widget_labeler_d, QStringLiteral("D")}};
    for (const auto& [view, letter] : views) {
        bindLabelerPlot(view->tessary_plot, letter, this, handlers);
        view->tessary_plot->setEditPermission(
            [this, letter = letter](const core::NdArray& map) { return allowEdit(*this, letter, map); });
        new ShowWatcher(view, [this, letter = letter] { refreshViewIfStale(*this, letter); });
    }

    // 4-5. every tool setting the toolbox shows, on every view: a view painting with values the
    // toolbox does not show would paint what the user did not ask for
    if (!toolbox_form) throw core::AttributeError("the toolbox form is not set up yet");
    for (const auto& [view, letter] : views) {
        applyToolboxToPlot(*toolbox_form, *view->tessary_plot);
        view->tessary_plot->setShowCenterPoint(false);
    }

    // 6. one colour table for all four
    const core::LabelColorTable colors = _get_label_colors();
    for (const auto& [view, letter] : views) view->tessary_plot->setLabelColors(colors);

    // 7-8. host docks, then placement
    graphics::Dock* const docks[] = {dock_a, dock_b, dock_c, dock_d};
    for (graphics::Dock* dock : docks)
        if (!dock) throw core::AttributeError("the view docks are not set up yet");
    for (std::size_t i = 0; i < 4; ++i) views[i].first->setHostDock(docks[i]);
    for (std::size_t i = 0; i < 4; ++i) docks[i]->addWidget(views[i].first);

    // A series loaded before the views existed is shown now.
    if (series_->loadedImageCount() > 0) _sync_image_navigation_ui(std::max(0, series_->currentIndex()));
}

}  // namespace tessary
