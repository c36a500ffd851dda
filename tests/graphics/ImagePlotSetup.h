#pragma once
// A plot set up the way the labeler views show images: no axes, square pixels, row 0 on top.

#include "graphics/plot/GraphicsLayoutWidget.h"
#include "graphics/plot/PlotItem.h"

inline graphics::PlotItem* addImagePlot(graphics::GraphicsLayoutWidget& widget)
{
    auto* plot = new graphics::PlotItem;
    widget.addItem(plot);
    plot->hideAxis(QStringLiteral("left"));
    plot->hideAxis(QStringLiteral("bottom"));
    plot->setAspectLocked(true);
    plot->invertY(true);
    return plot;
}
