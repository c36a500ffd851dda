#include "graphics/plot/ImageItem.h"

#include "core/Logging.h"

#include <QPaintDevice>
#include <QGraphicsScene>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace graphics {

TESSARY_LOGGER(lcImageItem, "graphics.ImageItem")

namespace {
int channelsOf(const core::NdArray& image) { return image.ndim() == 3 ? static_cast<int>(image.dim(2)) : 1; }
}  // namespace

ImageItem::ImageItem(QGraphicsItem* parent) : QGraphicsObject(parent), colorMapTable_(colorMap_.lookupTable())
{
    // exposedRect tells paint() which part needs drawing.
    setFlag(ItemUsesExtendedStyleOption, true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void ImageItem::setImage(const core::NdArray& image, std::optional<bool> autoLevels, std::optional<Levels> levels)
{
    const QRectF before = boundingRect();
    const bool sameKind = image_ && image_->dtype() == image.dtype() && channelsOf(*image_) == channelsOf(image);
    image_ = image;
    const auto reason = unsupportedImageReason(image);
    drawable_ = !reason;
    if (reason) core::logWarning(lcImageItem(), "Image not drawn: %s.", *reason);

    // New levels alone keep the renderer: it is rebuilt at the next paint only if the levels then
    // in force differ from its own (a view that puts its window back costs nothing).
    const bool computeLevels = autoLevels.value_or(!levels.has_value());
    if (levels) levels_ = levels;
    else if (computeLevels && drawable_) levels_ = dataRange(image);
    if (!sameKind) invalidateRenderer();

    if (boundingRect() != before) prepareGeometryChange();
    update();
    overlayPlacementMayHaveChanged();
    Q_EMIT sigImageChanged();
}

void ImageItem::clear()
{
    prepareGeometryChange();
    image_.reset();
    drawable_ = false;
    update();
    overlayPlacementMayHaveChanged();
    Q_EMIT sigImageChanged();
}

int ImageItem::width() const { return image_ && image_->ndim() >= 2 ? static_cast<int>(image_->dim(1)) : 0; }
int ImageItem::height() const { return image_ && image_->ndim() >= 2 ? static_cast<int>(image_->dim(0)) : 0; }

void ImageItem::setLevels(const Levels& levels, bool update) { setLevels(std::optional<Levels>(levels), update); }

void ImageItem::setLevels(std::optional<Levels> levels, bool update)
{
    if (levels_ == levels) return;
    levels_ = levels;
    if (update) this->update();
    Q_EMIT sigLevelsChanged();
}

void ImageItem::setColorMap(const ColorMap& colorMap)
{
    // Views re-apply their map on every redraw; an unchanged map keeps the prepared tables.
    if (table_.empty() && colorMap == colorMap_) return;
    colorMap_ = colorMap;
    colorMapTable_ = colorMap_.lookupTable();
    table_.clear();
    invalidateRenderer();
    update();
}

void ImageItem::setLookupTable(std::vector<QRgb> table, bool update)
{
    table_ = std::move(table);
    invalidateRenderer();
    if (update) this->update();
}

void ImageItem::setRect(const QRectF& rect)
{
    prepareGeometryChange();
    rect_ = rect;
    update();
    overlayPlacementMayHaveChanged();
}

void ImageItem::updateImageRect(const QRect& pixelRect)
{
    const QRectF sourceRect = QRectF(pixelRect).adjusted(-1, -1, 1, 1);
    const QRectF itemRect = itemToSource().inverted().mapRect(sourceRect).intersected(boundingRect());
    if (itemRect.isEmpty()) return;
    // Qt merges the partial updates of one item into their bounding rectangle, so the thin bands of
    // a large edit would repaint the box around them. Updates of the scene reach the views as a
    // region of separate rectangles instead.
    if (QGraphicsScene* owner = scene(); owner && isVisible()) owner->update(mapRectToScene(itemRect));
    else update(itemRect);
}

void ImageItem::updateImage() { update(); }

void ImageItem::setOverlay(ImageItem* overlay)
{
    if (overlay == this || overlay_ == overlay) return;
    if (overlay_) {
        overlay_->composer_ = nullptr;
        overlay_->update();
    }
    if (overlay && overlay->composer_) overlay->composer_->setOverlay(nullptr);
    overlay_ = overlay;
    if (overlay_) {
        overlay_->composer_ = this;
        overlay_->update();
    }
    update();
}

void ImageItem::overlayPlacementMayHaveChanged()
{
    // Whether the overlay is composed may have changed: its area is drawn again by whoever draws it now.
    if (overlay_) overlay_->update();
}

bool ImageItem::drawsSomething() const { return image_ && drawable_ && width() > 0 && height() > 0; }

bool ImageItem::composesOverlay() const
{
    const ImageItem* overlay = overlay_;
    if (!overlay || !drawsSomething() || !overlay->drawsSomething() || !isVisible() || !overlay->isVisible()) return false;
    // Single-channel colours take this item's opacity; a colour image can only be composed opaque.
    const double opacity = effectiveOpacity();
    if (opacity <= 0.0 || (channelsOf(*image_) != 1 && opacity < 1.0)) return false;
    return overlay->scene() == scene() && overlay->boundingRect() == boundingRect() && overlay->sceneTransform() == sceneTransform();
}

const SampledRenderer& ImageItem::rendererFor(double opacity) const
{
    const int channels = channelsOf(*image_);
    if (channels != 1) opacity = 1.0;
    if (!renderer_ || renderer_->dtype() != image_->dtype() || renderer_->channels() != channels || renderer_->opacity() != opacity ||
        renderer_->levels() != levels_) {
        PixelMapping m = mapping();
        m.opacity = opacity;
        renderer_.emplace(image_->dtype(), channels, m);
    }
    return *renderer_;
}

QRectF ImageItem::boundingRect() const
{
    if (rect_) return *rect_;
    return QRectF(0, 0, width(), height());
}

QPainterPath ImageItem::opaqueArea() const
{
    QPainterPath area;
    if (!image_ || !drawable_ || width() == 0 || height() == 0 || channelsOf(*image_) == 4 ||
        core::dtypeIsFloat(image_->dtype()) || effectiveOpacity() < 1.0)
        return area;
    const std::vector<QRgb>& colours = table_.empty() ? colorMapTable_ : table_;
    if (channelsOf(*image_) == 1 && std::any_of(colours.begin(), colours.end(), [](QRgb c) { return qAlpha(c) < 255; }))
        return area;
    area.addRect(boundingRect());
    return area;
}

PixelMapping ImageItem::mapping() const { return PixelMapping{levels_, table_.empty() ? colorMapTable_ : table_}; }

void ImageItem::invalidateRenderer() { renderer_.reset(); }

QTransform ImageItem::itemToSource() const
{
    const QRectF r = boundingRect();
    if (!rect_ || r.width() == 0 || r.height() == 0) return {};
    return QTransform::fromTranslate(-r.left(), -r.top()) * QTransform::fromScale(width() / r.width(), height() / r.height());
}

void ImageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    if (composer_ && composer_->overlay_ == this && composer_->composesOverlay()) return;   // drawn in that pass
    if (!drawsSomething()) return;
    QRectF visible = option->exposedRect.intersected(boundingRect());
    if (painter->hasClipping()) visible = visible.intersected(painter->clipBoundingRect());
    bool invertible = false;
    const QTransform worldToItem = painter->worldTransform().inverted(&invertible);
    if (!invertible) return;
    // The world transform ends in the widget's own coordinates; the device may be a larger surface
    // (the window's backing store) that the widget paints into at an offset.
    const QPaintDevice* device = widget ? static_cast<const QPaintDevice*>(widget) : painter->device();
    if (device) visible = visible.intersected(worldToItem.mapRect(QRectF(0, 0, device->width(), device->height())));
    if (visible.isEmpty()) return;

    // Work in device pixels: one rendered pixel per screen pixel, whatever the zoom.
    const QTransform itemToDevice = painter->deviceTransform();
    const QTransform deviceToItem = itemToDevice.inverted(&invertible);
    if (!invertible) return;
    const QRect target = itemToDevice.mapRect(visible).toAlignedRect();
    if (target.isEmpty()) return;
    // Only the exposed region is rendered: a view that repaints a few thin bands passes them as
    // the system clip, while exposedRect is only the rectangle around them.
    QRegion area(target);
    if (const QPaintEngine* engine = painter->paintEngine(); engine && !engine->systemClip().isEmpty())
        area &= engine->systemClip();
    if (area.isEmpty()) return;

    // A single-channel image takes the painter's opacity into its colours: fully transparent
    // pixels (label 0 of an overlay) then cost nothing when the frame is drawn. The overlay, when
    // composed here, takes its own opacity the same way.
    const bool singleChannel = channelsOf(*image_) == 1;
    RenderLayer base{&rendererFor(singleChannel ? painter->opacity() : 1.0), &*image_, {}};
    std::optional<RenderLayer> overlay;
    if (composesOverlay()) overlay = RenderLayer{&overlay_->rendererFor(overlay_->effectiveOpacity()), &*overlay_->image_, {}};

    // One buffer, grown to the largest area drawn so far, holds each rectangle in turn.
    const QRect bounds = area.boundingRect();
    if (frame_.width() < bounds.width() || frame_.height() < bounds.height())
        frame_ = QImage(std::max(frame_.width(), bounds.width()), std::max(frame_.height(), bounds.height()),
                        QImage::Format_ARGB32_Premultiplied);
    if (frame_.isNull()) return;

    // Draw in device pixels: the world transform that cancels what lies between the world and the
    // device (a widget's offset in its window's backing store, the pixel ratio).
    const QTransform worldToDevice = worldToItem * itemToDevice;
    painter->save();
    painter->setWorldTransform(worldToDevice.inverted());
    if (singleChannel) painter->setOpacity(1.0);
    for (const QRect& rect : area) {
        QImage part(frame_.bits(), rect.width(), rect.height(), frame_.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        const QTransform outputToItem = QTransform::fromTranslate(rect.left(), rect.top()) * deviceToItem;
        base.outputToSource = outputToItem * itemToSource();
        // The overlay lies exactly over this item (composesOverlay), so the same device pixels sample it.
        if (overlay) overlay->outputToSource = outputToItem * overlay_->itemToSource();
        if (composeInto(part, base, overlay, rect.size())) painter->drawImage(rect.topLeft(), part);
    }
    painter->restore();
}

}  // namespace graphics
