#pragma once
// How a labeler view's plot reports to the window: its six signals, each passed on with the
// view's letter ("A" to "D") appended. And how the window keeps each view true to what is current:
// the toolbox's tool settings, and the current image with its selected map.

#include "graphics/plot/ViewBox.h"
#include "host/plot/LabelEdit.h"

#include "core/NdArray.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QObject;
class Ui_Jintor;

namespace host { class TessaryPlot; }

namespace tessary {

struct LabelerPlotHandlers {
    std::function<void(const QPointF& pos, const QString& letter)> mousePos;
    std::function<void(int value, const QString& letter)> toolSize;
    std::function<void(int value, const QString& letter)> toolAngle;
    std::function<void(const core::NdArray& img, bool preview, int idx, const host::LabelEdit& prev, const QString& letter)>
        labelImage;
    std::function<void(const graphics::AxisMask& mask, const QString& letter)> viewRange;
    std::function<void(const QString& letter)> strokeEnded;
};

// Connects the plot's sigMousePosChanged, sigToolSizeChanged, sigToolAngleChanged,
// sigLabelImageChanged, its view box's sigRangeChangedManually and the plot's sigStrokeEnded, in
// this order, to the handlers (a handler not given is not connected).
// Each call runs at a slot boundary: a failing handler is reported to the log, not to the plot.
// The connections live as long as `context` and the plot.
void bindLabelerPlot(host::TessaryPlot* plot, const QString& letter, QObject* context, const LabelerPlotHandlers& handlers);

class BrevantClass;
class Fenwix;

// Gives the plot every tool setting the toolbox shows: tool, size, shape, angle, hole filling,
// region filter, threshold offsets, threshold range and distance filter.
void applyToolboxToPlot(const Ui_Jintor& toolbox, host::TessaryPlot& plot);

// Shows `image` with `label` over it and fits the view to the image; the tool cursor is hidden
// while fitting so that it does not widen the range.
void showOnPlot(BrevantClass& window, host::TessaryPlot* plot, const std::optional<core::NdArray>& image,
                const core::NdArray& label);

// The current image's selected map; null when no image or no map is current.
const core::NdArray* currentSelectedMap(const BrevantClass& window);
// Whether `map` is that map itself (the same pixels, not a copy).
bool isCurrentMap(const BrevantClass& window, const core::NdArray& map);

// Shows the current image (or its reference) and the selected map on the view of `letter`, unless
// the view shows them already. A view hidden while the user moved on catches up this way.
void refreshViewIfStale(BrevantClass& window, const QString& letter);
// No image and no label map in any of `views` (a stroke under way ends first), and nothing of them
// kept as shown.
void clearViews(const std::vector<Fenwix*>& views);
// Whether `view` shows `image` itself (the same pixels, not a copy).
bool showsImage(const Fenwix& view, const core::NdArray& image);

}  // namespace tessary
