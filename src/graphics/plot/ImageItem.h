#pragma once
// An image in a view box. It keeps the caller's array (a shared buffer, no copy) and, on every paint,
// renders only the part that is on screen, at screen resolution, through levels and a colour map (or
// a lookup table). No full-resolution colour copy is ever made.
//
// Coordinates: source pixel (column c, row r) covers the item rectangle [c, c+1) x [r, r+1), unless
// setRect() places the image elsewhere.
//
// An overlay (a label map over an image) can be drawn in the image's own pass (setOverlay): the view
// then draws one composed image per repaint instead of blending two layers.

#include "graphics/plot/ColorMap.h"
#include "graphics/plot/ImageRendering.h"

#include "core/NdArray.h"

#include <QGraphicsObject>
#include <QPointer>
#include <QRectF>

#include <optional>
#include <vector>

namespace graphics {

class ImageItem : public QGraphicsObject {
    Q_OBJECT
public:
    explicit ImageItem(QGraphicsItem* parent = nullptr);

    // Shows `image` (shared, not copied). autoLevels: true computes the levels from the data (one
    // pass), false keeps the levels in force; nullopt means true unless `levels` is given.
    // An image that cannot be drawn (see unsupportedImageReason) is kept and draws nothing.
    void setImage(const core::NdArray& image, std::optional<bool> autoLevels = std::nullopt,
                  std::optional<Levels> levels = std::nullopt);
    void clear();                                         // no image
    const std::optional<core::NdArray>& image() const { return image_; }
    int width() const;                                    // 0 without image
    int height() const;

    void setLevels(const Levels& levels, bool update = true);
    void setLevels(std::optional<Levels> levels, bool update = true);
    std::optional<Levels> getLevels() const { return levels_; }

    void setColorMap(const ColorMap& colorMap);           // clears a lookup table
    const ColorMap& colorMap() const { return colorMap_; }
    // A table indexed by the (levelled) value; for label overlays, alpha 0 rows are transparent.
    void setLookupTable(std::vector<QRgb> table, bool update = true);
    const std::vector<QRgb>& lookupTable() const { return table_; }

    // Places the image in the parent's coordinates (default: QRectF(0, 0, width, height)).
    void setRect(const QRectF& rect);

    // Repaints the pixels of `pixelRect` (source coordinates) after the caller changed them in place.
    void updateImageRect(const QRect& pixelRect);
    void updateImage();                                   // repaints everything

    // Draws `overlay` composed onto this item's image, in this item's pass. The overlay is an item
    // over this one (higher z, nothing between them) and keeps its own state: image, lookup table,
    // opacity, visibility, repaints of its rectangles. It draws itself whenever it cannot be composed:
    // when it lies elsewhere or has another size, or this item shows no image. nullptr: none.
    void setOverlay(ImageItem* overlay);
    ImageItem* overlay() const { return overlay_; }

    QRectF boundingRect() const override;
    // The whole image when every pixel it draws is opaque: an opaque colour mapping of data that
    // cannot hold NaN, drawn at full opacity. Views skip their background under it.
    QPainterPath opaqueArea() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

Q_SIGNALS:
    void sigImageChanged();
    void sigLevelsChanged();

private:
    PixelMapping mapping() const;
    void invalidateRenderer();
    QTransform itemToSource() const;
    bool drawsSomething() const;
    // The renderer of the mapping in force with `opacity` folded into single-channel colours.
    const SampledRenderer& rendererFor(double opacity) const;
    // Whether this item draws its overlay: the overlay shown, drawable, and exactly over the image.
    bool composesOverlay() const;
    void overlayPlacementMayHaveChanged();

    std::optional<core::NdArray> image_;
    bool drawable_ = false;
    std::optional<Levels> levels_;
    ColorMap colorMap_;
    std::vector<QRgb> colorMapTable_;   // colorMap_ as 256 entries
    std::vector<QRgb> table_;           // explicit lookup table, overrides the colour map
    std::optional<QRectF> rect_;
    // Rebuilt at a paint that finds the mapping (levels, colours, opacity) or the element type changed:
    // not for every image shown, which mostly keeps the view's levels.
    mutable std::optional<SampledRenderer> renderer_;
    QPointer<ImageItem> overlay_;                        // drawn in this item's pass when it can be
    QPointer<ImageItem> composer_;                       // the item that draws this one, if any
    QImage frame_;                                       // screen-sized buffer reused across paints
};

}  // namespace graphics
