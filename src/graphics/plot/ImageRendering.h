#pragma once
// Turning sampled source pixels into screen pixels: levels, colour map or lookup table, applied to
// only the pixels that an output raster samples. The image item paints with these functions; they
// are public so that the mapping can be checked and timed without a view.

#include "core/NdArray.h"

#include <QImage>
#include <QRgb>
#include <QTransform>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace graphics {

struct Levels {
    double low = 0.0;
    double high = 255.0;
    bool operator==(const Levels&) const = default;
};

// Why an image cannot be drawn, or nullopt when it can: 2-D, or H x W x C with C in {1, 3, 4};
// every element type.
std::optional<QString> unsupportedImageReason(const core::NdArray& image);

// What a single-channel value becomes: the index into a table of `entries` colours. Levels cut
// low..high into `entries` equal bins (values outside go to the end bins); equal levels give 0 below `low` and the last entry
// at or above it (no division). Without levels the value indexes the table directly (clamped).
// NaN has no index (-1).
int levelIndex(double value, const std::optional<Levels>& levels, int entries);

// The mapping of one draw: levels and colour table (for 1 channel), levels only (for colour images,
// applied per channel onto 0..255).
struct PixelMapping {
    std::optional<Levels> levels;
    std::vector<QRgb> table;      // colours for single-channel data; entry alpha is honoured
    double opacity = 1.0;         // folded into the table's colours (single channel only)
};

struct Sampling;
class SampledRenderer;

// One layer of a composed draw: its data, the mapping prepared for it, and where each output pixel
// samples it (output pixel coordinates to source column and row).
struct RenderLayer {
    const SampledRenderer* renderer = nullptr;
    const core::NdArray* image = nullptr;
    QTransform outputToSource;
};

// `base` with `overlay` drawn over it (source over, premultiplied, with the rounding of Qt's own
// blending), both sampled for the same output raster and composed row by row in one parallel pass:
// a view then draws one image instead of blending two. `out` is reused as by
// SampledRenderer::renderInto, and marked Format_RGB32 when the base is opaque (an overlay cannot
// make it less so). False when the base cannot be drawn; an overlay that cannot be drawn is left out.
bool composeInto(QImage& out, const RenderLayer& base, const std::optional<RenderLayer>& overlay, QSize size);

// The mapping of one draw prepared for one element type and channel count: 8- and 16-bit data get a
// table from raw value to colour, so a pixel costs one look-up; other types are levelled per pixel.
class SampledRenderer {
public:
    SampledRenderer(core::DType dtype, int channels, const PixelMapping& mapping);

    core::DType dtype() const { return dtype_; }
    int channels() const { return channels_; }
    double opacity() const { return opacity_; }
    const std::optional<Levels>& levels() const { return levels_; }

    // See renderSampled(); `image` must have this renderer's dtype and channel count.
    QImage render(const core::NdArray& image, const QTransform& outputToSource, QSize size) const;
    // The same into `out`, whose buffer is reused when it has the size already (repaints then
    // allocate nothing). A result without transparent pixels is marked Format_RGB32, so that it is
    // copied rather than blended. False when nothing can be drawn.
    bool renderInto(QImage& out, const core::NdArray& image, const QTransform& outputToSource, QSize size) const;

private:
    friend bool composeInto(QImage&, const RenderLayer&, const std::optional<RenderLayer>&, QSize);
    // Fills output row y (its whole width) from `image`; `sawNaN` is set when a NaN drew nothing.
    using RowFill = std::function<void(int y, QRgb* line)>;
    RowFill rowFill(const core::NdArray& image, const Sampling& sampling, int outWidth, std::atomic<bool>& sawNaN) const;
    bool draws(const core::NdArray& image) const;

    core::DType dtype_;
    int channels_;
    std::optional<Levels> levels_;
    double opacity_ = 1.0;
    bool opaqueColours_ = true;          // no colour of the mapping has alpha < 255
    std::vector<QRgb> colours_;          // premultiplied colour table (single channel)
    std::vector<QRgb> valueColours_;     // raw 8/16-bit value -> premultiplied colour (single channel)
    std::vector<unsigned char> valueBytes_;  // raw 8/16-bit value -> 0..255 (colour images)
};

// Renders the output pixels (0, 0)..(size) whose centres map through `outputToSource` into the image;
// pixels outside the image are transparent. `outputToSource` takes output pixel coordinates to source
// pixel coordinates (column, row). Returns a Format_ARGB32_Premultiplied image of `size`, or a null
// image when `image` is not drawable.
QImage renderSampled(const core::NdArray& image, const PixelMapping& mapping, const QTransform& outputToSource,
                     QSize size);

// Minimum and maximum over all elements, ignoring NaN (one parallel pass, core::valueRange); nullopt
// for an empty or all-NaN array.
std::optional<Levels> dataRange(const core::NdArray& image);

}  // namespace graphics
