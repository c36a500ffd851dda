// Linked views: a pan or zoom of one linked view moves every other linked view with it.
#include "window/Brevant.h"

#include "window/BrevantInteraction.h"
#include "views/Fenwix.h"
#include "views/Vintrel.h"
#include "host/plot/TessaryPlot.h"

#include <QPushButton>

namespace tessary {

namespace {

bool isLinked(const Fenwix* view)
{
    return view->ui && view->ui->pushButton_link->isChecked();
}

// Blocks the signals of the views' plots for its lifetime and restores each plot's own state after,
// also when a view call fails half-way.
class PlotSignalBlock {
public:
    explicit PlotSignalBlock(const std::vector<LetteredView>& views)
    {
        for (const LetteredView& v : views) blocked_.push_back({v.view->tessary_plot, v.view->tessary_plot->blockSignals(true)});
    }
    ~PlotSignalBlock()
    {
        for (const auto& [plot, was] : blocked_)
            if (plot) plot->blockSignals(was);
    }
    PlotSignalBlock(const PlotSignalBlock&) = delete;
    PlotSignalBlock& operator=(const PlotSignalBlock&) = delete;

private:
    std::vector<std::pair<QPointer<host::TessaryPlot>, bool>> blocked_;
};

}  // namespace

void BrevantClass::onViewRangeChanged(const graphics::AxisMask& mask, const QString& widget)
{
    const std::vector<LetteredView> views = letteredViews(*this);
    const PlotSignalBlock block(views);
    const bool fit = !(mask.x || mask.y);
    Fenwix* source = viewOfLetter(*this, widget);
    if (!source || !isLinked(source)) return;
    const graphics::ViewRange range = source->tessary_plot->vb->viewRange();
    for (const LetteredView& v : otherViews(*this, widget)) {
        if (!isLinked(v.view)) continue;
        if (fit) v.view->tessary_plot->vb->autoRange();
        else v.view->tessary_plot->setViewRange(range[0], range[1]);
    }
}

}  // namespace tessary
