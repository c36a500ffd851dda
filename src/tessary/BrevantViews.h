#pragma once
// How a labeler view's plot reports to the window: its five signals, each passed on with the
// view's letter ("A" to "D") appended.

#include "graphics/plot/ViewBox.h"
#include "host/LabelEdit.h"

#include "core/NdArray.h"

#include <QPointF>
#include <QString>

#include <functional>

class QObject;

namespace host { class TessaryPlot; }

namespace tessary {

struct LabelerPlotHandlers {
    std::function<void(const QPointF& pos, const QString& letter)> mousePos;
    std::function<void(int value, const QString& letter)> toolSize;
    std::function<void(int value, const QString& letter)> toolAngle;
    std::function<void(const core::NdArray& img, bool preview, int idx, const host::LabelEdit& prev, const QString& letter)>
        labelImage;
    std::function<void(const graphics::AxisMask& mask, const QString& letter)> viewRange;
};

// Connects the plot's sigMousePosChanged, sigToolSizeChanged, sigToolAngleChanged,
// sigLabelImageChanged and its view box's sigRangeChangedManually, in this order, to the handlers.
// Each call runs at a slot boundary: a failing handler is reported to the log, not to the plot.
// The connections live as long as `context` and the plot.
void bindLabelerPlot(host::TessaryPlot* plot, const QString& letter, QObject* context, const LabelerPlotHandlers& handlers);

}  // namespace tessary
