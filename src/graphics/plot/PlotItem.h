#pragma once
// A view box with axes around it (left and bottom shown, top and right hidden), laid out in a grid.
// Calls on the data area (ranges, aspect, inversion) are forwarded to the view box.

#include "graphics/plot/ViewBox.h"

#include <QGraphicsWidget>
#include <QString>

class QGraphicsGridLayout;

namespace graphics {

class AxisItem;

class PlotItem : public QGraphicsWidget {
    Q_OBJECT
public:
    // A given view box is adopted (a subclass with its own mouse handling, say); otherwise one is made.
    explicit PlotItem(QGraphicsItem* parent = nullptr, ViewBox* viewBox = nullptr);

    ViewBox* getViewBox() const { return vb; }
    ViewBox* const vb;

    void addItem(QGraphicsItem* item, bool ignoreBounds = false) { vb->addItem(item, ignoreBounds); }
    void removeItem(QGraphicsItem* item) { vb->removeItem(item); }
    void clearItems() { vb->clear(); }

    void setAspectLocked(bool lock = true, double ratio = 1.0) { vb->setAspectLocked(lock, ratio); }
    void invertY(bool invert = true) { vb->invertY(invert); }
    ViewRange viewRange() const { return vb->viewRange(); }
    void setRange(const QRectF& rect, double padding = 0.0) { vb->setRange(rect, padding); }
    void setXRange(double min, double max, double padding = 0.0) { vb->setXRange(min, max, padding); }
    void setYRange(double min, double max, double padding = 0.0) { vb->setYRange(min, max, padding); }
    void autoRange(double padding = 0.02) { vb->autoRange(padding); }

    // Axis names: "left", "right", "top", "bottom"; an unknown name is a core::KeyError.
    AxisItem* getAxis(const QString& name) const;
    void showAxis(const QString& name, bool show = true);
    void hideAxis(const QString& name) { showAxis(name, false); }

protected:
    QGraphicsGridLayout* layout_ = nullptr;

private:
    AxisItem* axes_[4] = {};   // left, right, top, bottom
};

}  // namespace graphics
