#pragma once
// A colour bar: the colour map drawn across a value range, stretched between two levels, and bound
// to image items that follow its colour map and levels. When interactive, two lines set the levels
// by dragging.

#include "graphics/plot/ColorMap.h"
#include "graphics/plot/ImageRendering.h"
#include "graphics/plot/PlotItem.h"

#include <QGraphicsObject>
#include <QPointer>

#include <optional>
#include <vector>

namespace graphics {

class ImageItem;

struct ColorBarOptions {
    Range values{0.0, 1.0};             // the value span the bar shows
    ColorMap colorMap = ColorMap::grey();
    std::optional<Range> limits;        // levels are kept inside
    double rounding = 1.0;              // dragged levels snap to multiples of this (0: no rounding)
    QString orientation = QStringLiteral("vertical");  // "h"/"horizontal" or "v"/"vertical"
    bool interactive = true;
    bool colorMapMenu = true;           // a right click on the bar offers the registered maps
};

class ColorBarItem;

// One draggable level line of an interactive bar.
class LevelLine : public QGraphicsObject {
    Q_OBJECT
public:
    LevelLine(ColorBarItem* bar, int index, QGraphicsItem* parent);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    ColorBarItem* bar_;
    int index_;   // 0: low, 1: high
};

// The shaded span between the levels and its two lines.
class ColorBarRegion : public QGraphicsObject {
    Q_OBJECT
public:
    ColorBarRegion(ColorBarItem* bar, QGraphicsItem* parent);
    std::vector<LevelLine*> lines;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    ColorBarItem* bar_;
};

class ColorBarItem : public PlotItem {
    Q_OBJECT
public:
    explicit ColorBarItem(const ColorBarOptions& options = {}, QGraphicsItem* parent = nullptr);

    bool horizontal() const { return horizontal_; }
    bool interactive() const { return region != nullptr; }

    virtual void setColorMap(const ColorMap& colorMap);
    virtual std::optional<ColorMap> colorMap() const { return colorMap_; }

    Range levels() const { return levels_; }
    // Sets the levels (ordered, kept inside the limits); update_items passes them to the bound items.
    void setLevels(Range levels, bool update_items = true);
    Range values() const { return values_; }
    std::optional<Range> limits() const { return limits_; }
    double rounding() const { return rounding_; }

    // Binds image items: they take the bar's colour map and levels now and on every change.
    void setImageItem(ImageItem* item);
    void setImageItems(const std::vector<ImageItem*>& items);

    ImageItem* bar = nullptr;               // the gradient
    ColorBarRegion* region = nullptr;       // null unless interactive

Q_SIGNALS:
    void sigLevelsChanged(graphics::Range levels);
    void sigLevelsChangeFinished(graphics::Range levels);

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
    friend class LevelLine;
    void dragLevel(int index, double value);
    void finishDrag() { Q_EMIT sigLevelsChangeFinished(levels_); }
    void applyToItems(bool levelsToo);

    bool horizontal_ = false;
    ColorMap colorMap_;
    Range values_;
    Range levels_;
    std::optional<Range> limits_;
    double rounding_ = 1.0;
    bool colorMapMenu_ = true;
    std::vector<QPointer<ImageItem>> items_;
};

}  // namespace graphics
