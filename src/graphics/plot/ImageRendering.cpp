

/*
 * Renders array elements into a 32-bit image by walking the output pixels and looking up the
 * source element under each centre. A SampledRenderer first turns levels and colours into tables.
 * composeInto() then works out the geometry with Sampling, gets from rowFill() a function that
 * writes one row, and runs it over the rows, through parallelFor when the output is large. Element
 * type, channels and kind of levels are settled before the pixel loop starts. The row functions
 * keep pointers and references to the renderer, the array's data, the Sampling and a NaN flag, so
 * these must outlive the draw.
 */
#include "graphics/plot/ImageRendering.h"

#include "core/DTypeDispatch.h"
#include "core/NdArrayRange.h"
#include "core/ParallelFor.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace graphics {

using core::DType;
using core::loadElement;
using core::visitDType;

// Output raster geometry shared by all pixel kinds: which source column/row each output pixel centre
// samples, or -1 outside the image.
struct Sampling {
    bool axisAligned = true;
    std::vector<int> columns;   // per output column (axis-aligned only)
    std::vector<int> rows;      // per output row (axis-aligned only)
    int firstColumn = 0;        // valid output columns [firstColumn, endColumn)
    int endColumn = 0;
    QTransform map;
    int width = 0;
    int height = 0;

    Sampling(const QTransform& t, QSize size, int srcWidth, int srcHeight) : map(t), width(srcWidth), height(srcHeight)
    {
        // Without rotation, shear or perspective, x depends only on the output column and y only
        // on the output row, so two short tables replace a transform per pixel. Otherwise the
        // tables stay empty and rowFillOf() maps each pixel.
        axisAligned = t.m12() == 0.0 && t.m21() == 0.0 && !t.isRotating() && t.type() <= QTransform::TxScale;
        if (!axisAligned) return;
        columns.resize(static_cast<std::size_t>(size.width()));
        rows.resize(static_cast<std::size_t>(size.height()));
        // The range is tested on the double, before the cast, because converting an out-of-range
        // double to int is undefined.
        auto sample = [](double coordinate, int limit) {
            const double f = std::floor(coordinate);
            return (f >= 0.0 && f < limit) ? static_cast<int>(f) : -1;
        };
        // Starts as an empty range: if no column hits the image, firstColumn stays at or above
        // endColumn, which rowFillOf() takes as a blank row.
        firstColumn = size.width();
        endColumn = 0;
        for (int x = 0; x < size.width(); ++x) {
            // The + 0.5 samples at the pixel centre: with m11 = 0.5 and m31 = 0, output column 3
            // maps to 1.75 and reads source column 1. The coordinate runs in one direction as x
            // grows, mirrored or not, so the valid columns have no gap between firstColumn and
            // endColumn.
            columns[static_cast<std::size_t>(x)] = sample(t.m11() * (x + 0.5) + t.m31(), srcWidth);
            if (columns[static_cast<std::size_t>(x)] >= 0) {
                firstColumn = std::min(firstColumn, x);
                endColumn = x + 1;
            }
        }
        for (int y = 0; y < size.height(); ++y) rows[static_cast<std::size_t>(y)] = sample(t.m22() * (y + 0.5) + t.m32(), srcHeight);
    }
};


namespace {

// An H x W x 1 array counts as single-channel, just like a 2-D one, and so takes the colour table.
int channelCount(const core::NdArray& image) { return image.ndim() == 3 ? static_cast<int>(image.dim(2)) : 1; }

// The levelling of one draw, with the division done once.
struct LevelMap {
    bool has = false;
    double low = 0.0;
    double scale = 0.0;   // entries / (high - low): equal bins, `high` itself lands in the last one
    bool equal = false;
    int last = 255;

    // At least one entry is assumed, so `last` is never negative.
    LevelMap(const std::optional<Levels>& levels, int entries) : last(std::max(entries, 1) - 1)
    {
        if (!levels) return;
        has = true;
        low = levels->low;
        equal = !(levels->high != levels->low);
        // For levels 0..255 and 256 entries the scale is 256/255: 128 gives 128.5 and entry 128,
        // while 255 gives 256 and is clamped to 255. With high below low the scale is negative,
        // which reverses the order of the colours.
        if (!equal) scale = (last + 1) / (levels->high - levels->low);
    }

    // Returns an entry in 0..last, or -1 for NaN, which the caller has to test before using it as
    // an index.
    int index(double value) const
    {
        if (std::isnan(value)) return -1;
        double position = value;
        if (has) {
            if (equal) return value < low ? 0 : last;
            position = (value - low) * scale;
        }
        // Both ends are clamped before the cast, so infinities and huge values never reach the
        // conversion to int. The negated test also sends a NaN position, such as infinity minus
        // infinity, to entry 0.
        if (!(position > 0.0)) return 0;
        if (position >= last) return last;
        return static_cast<int>(position);
    }
};

// These types have at most 65,536 bit patterns, few enough to work out each result in advance.
// Floating types are excluded whatever their size, so a table never has to represent NaN.
bool isTableType(DType t) { return core::dtypeSize(t) <= 2 && !core::dtypeIsFloat(t); }

// The value that a raw 8/16-bit pattern stands for.
double rawValue(DType t, unsigned raw)
{
    // Signed types are reinterpreted from the pattern: raw 255 is -1 as Int8, and raw 65535 is -1
    // as Int16. For Bool, any nonzero byte counts as 1.
    switch (t) {
    case DType::Bool: return raw ? 1.0 : 0.0;
    case DType::Int8: return static_cast<std::int8_t>(static_cast<std::uint8_t>(raw));
    case DType::Int16: return static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
    default: return raw;
    }
}

// Calls store(raw, index) for every raw 8/16-bit pattern (`count` of them) with its index under
// `levelMap`. Levels with low < high over integers take a loop without branches, so that a table
// of 65,536 entries costs a few tens of microseconds when a view's levels change.
template <class Store> void forEachRawIndex(DType t, unsigned count, const LevelMap& levelMap, Store store)
{
    // The cases that the fast loop below cannot express: no scale to apply, or a Bool whose
    // nonzero patterns must all become 1.
    if (!levelMap.has || levelMap.equal || t == DType::Bool) {
        for (unsigned raw = 0; raw < count; ++raw) store(raw, levelMap.index(rawValue(t, raw)));
        return;
    }
    const double low = levelMap.low, scale = levelMap.scale, last = levelMap.last;
    auto levelled = [&]<class V>() {
        for (unsigned raw = 0; raw < count; ++raw) {
            // Gives the same entry as LevelMap::index(). For Int8 with levels -128..127 and 256
            // entries, raw 255 is -1, and (-1 + 128) * 256/255 = 127.5 gives entry 127.
            double position = (static_cast<double>(static_cast<V>(raw)) - low) * scale;
            position = position > 0.0 ? position : 0.0;
            position = position < last ? position : last;
            store(raw, static_cast<int>(position));
        }
    };
    switch (t) {
    case DType::Int8: levelled.template operator()<std::int8_t>(); break;
    case DType::Int16: levelled.template operator()<std::int16_t>(); break;
    default: levelled.template operator()<unsigned>(); break;
    }
}

// The filling of one output row through `pixel(const std::byte* element) -> QRgb`; outside the
// image the row is transparent.
template <class PixelFn>
auto rowFillOf(const core::NdArray& image, const Sampling& sampling, int outWidth, PixelFn pixel)
{
    const auto* base = static_cast<const std::byte*>(image.data());
    const std::int64_t rowStride = image.strides()[0];
    const std::int64_t colStride = image.strides()[1];
    std::vector<std::int64_t> columnOffsets;
    if (sampling.axisAligned) {
        columnOffsets.resize(sampling.columns.size());
        // Strides are in bytes. Columns outside the image get a meaningless negative offset, which
        // is never used because the row loop stays within firstColumn..endColumn.
        for (std::size_t x = 0; x < columnOffsets.size(); ++x) columnOffsets[x] = sampling.columns[x] * colStride;
    }
    // `sampling` is held by reference and the elements by bare pointer; only the column offsets
    // belong to the returned function. It changes no state of its own, so several threads can call
    // it for different rows.
    return [=, &sampling, offsets = std::move(columnOffsets)](int y, QRgb* line) {
        if (sampling.axisAligned) {
            const int row = sampling.rows[static_cast<std::size_t>(y)];
            if (row < 0 || sampling.firstColumn >= sampling.endColumn) {
                std::fill(line, line + outWidth, QRgb(0));
                return;
            }
            // The margins are written too, because the output buffer may be new or still hold the
            // previous paint.
            std::fill(line, line + sampling.firstColumn, QRgb(0));
            std::fill(line + sampling.endColumn, line + outWidth, QRgb(0));
            const std::byte* rowBase = base + row * rowStride;
            for (int x = sampling.firstColumn; x < sampling.endColumn; ++x) line[x] = pixel(rowBase + offsets[static_cast<std::size_t>(x)]);
            return;
        }
        for (int x = 0; x < outWidth; ++x) {
            // Under a rotation or shear, both source coordinates change along the row, so each
            // centre goes through the full transform and is bounds-checked before its element is
            // read.
            const QPointF p = sampling.map.map(QPointF(x + 0.5, y + 0.5));
            const double c = std::floor(p.x());
            const double r = std::floor(p.y());
            if (c < 0 || r < 0 || c >= sampling.width || r >= sampling.height) {
                line[x] = 0;
                continue;
            }
            line[x] = pixel(base + static_cast<std::int64_t>(r) * rowStride + static_cast<std::int64_t>(c) * colStride);
        }
    };
}

// a * c / 255 for each 8-bit channel of c, rounded as Qt's raster engine rounds it.
inline QRgb byteMul(QRgb c, unsigned a)
{
    // Two channels are multiplied at once, each in its own 16-bit lane. A product is at most 255 *
    // 255 = 65025, and the rounding terms bring it to no more than 65407, so nothing carries into
    // the neighbour. For channel 200 and a = 128: 25600 + 100 + 128 = 25828, and >> 8 gives 100.
    unsigned redBlue = (c & 0x00ff00ffu) * a;
    redBlue = ((redBlue + ((redBlue >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
    unsigned alphaGreen = ((c >> 8) & 0x00ff00ffu) * a;
    // Alpha and green were shifted down for the multiplication, so their results already sit in
    // the high byte of each lane and need only the mask, not a shift.
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
    return redBlue | alphaGreen;
}

// Premultiplied `over` drawn onto `line`, source over. Without branches: a transparent pixel keeps
// the line's (c * 255 / 255 is exact), an opaque one replaces it.
void blendOver(QRgb* line, const QRgb* over, int width)
{
    // The plain addition cannot overflow a channel as long as `over` is premultiplied: its
    // channels are at most its alpha, and the scaled line adds at most 255 - alpha.
    // Half-transparent red (alpha 128, red 128) over white gives red 128 + 127 = 255 and green and
    // blue 127.
    for (int x = 0; x < width; ++x) line[x] = over[x] + byteMul(line[x], 255u - (over[x] >> 24));
}

}  // namespace

std::optional<QString> unsupportedImageReason(const core::NdArray& image)
{
    if (image.ndim() != 2 && image.ndim() != 3)
        return QStringLiteral("an image must have 2 or 3 dimensions, not shape %1").arg(image.shapeText());
    if (image.ndim() == 3) {
        const auto c = image.dim(2);
        if (c != 1 && c != 3 && c != 4)
            return QStringLiteral("an image must have 1, 3 or 4 channels, not shape %1").arg(image.shapeText());
    }
    // Sampling keeps sizes and indices as int, so larger dimensions would not survive the casts in
    // composeInto(). A dimension of 0 passes: every sample then falls outside and the result is
    // transparent.
    if (image.dim(0) > std::numeric_limits<int>::max() || image.dim(1) > std::numeric_limits<int>::max())
        return QStringLiteral("image too large: %1").arg(image.shapeText());
    return std::nullopt;
}

// With levels 0..10 and 4 entries, the value 5 gives 5 * 0.4 = 2.
int levelIndex(double value, const std::optional<Levels>& levels, int entries)
{
    return LevelMap(levels, entries).index(value);
}

// Does the costly work once, so that a renderer can serve many draws as long as type, channels and
// mapping stay the same. A filled valueColours_ or valueBytes_ is what tells rowFill() to use the
// table path.
SampledRenderer::SampledRenderer(core::DType dtype, int channels, const PixelMapping& mapping)
    : dtype_(dtype), channels_(channels), levels_(mapping.levels)
{
    if (channels_ == 1) opacity_ = std::clamp(mapping.opacity, 0.0, 1.0);
    for (QRgb c : mapping.table) opaqueColours_ = opaqueColours_ && qAlpha(c) == 255;
    opaqueColours_ = opaqueColours_ && opacity_ == 1.0;
    if (channels_ == 1) {
        colours_.reserve(mapping.table.size());
        // A factor out of 256 lets the scaling end in a shift: opacity 1 leaves each channel
        // unchanged, and opacity 0.5 gives 128, which turns 255 into 127. Scaling comes after
        // premultiplying and covers all four channels, so no colour channel exceeds its alpha.
        const int scale = static_cast<int>(std::lround(opacity_ * 256));   // 256 keeps the colour
        for (QRgb c : mapping.table) {
            const QRgb p = qPremultiply(c);
            colours_.push_back(qRgba(qRed(p) * scale >> 8, qGreen(p) * scale >> 8, qBlue(p) * scale >> 8, qAlpha(p) * scale >> 8));
        }
        // An empty table becomes one opaque black entry, so index 0 always exists.
        if (colours_.empty()) colours_.push_back(qRgba(0, 0, 0, 255));
        if (isTableType(dtype_)) {
            const unsigned count = core::dtypeSize(dtype_) == 1 ? 256u : 65536u;
            const LevelMap levelMap(levels_, static_cast<int>(colours_.size()));
            valueColours_.resize(count);
            QRgb* table = valueColours_.data();
            const QRgb* colours = colours_.data();
            // The index needs no check for -1, because integer patterns are never NaN.
            forEachRawIndex(dtype_, count, levelMap, [table, colours](unsigned raw, int index) { table[raw] = colours[index]; });
        }
    } else if (isTableType(dtype_)) {
        const unsigned count = core::dtypeSize(dtype_) == 1 ? 256u : 65536u;
        // Colour images always use 256 entries, so each channel's index is its output byte.
        // Without levels the values are only clamped: 1000 in 16-bit data becomes 255.
        const LevelMap levelMap(levels_, 256);
        valueBytes_.resize(count);
        unsigned char* bytes = valueBytes_.data();
        forEachRawIndex(dtype_, count, levelMap, [bytes](unsigned raw, int index) { bytes[raw] = static_cast<unsigned char>(index); });
    }
}

QImage SampledRenderer::render(const core::NdArray& image, const QTransform& outputToSource, QSize size) const
{
    QImage out;
    if (!renderInto(out, image, outputToSource, size)) return {};
    return out;
}

bool SampledRenderer::renderInto(QImage& out, const core::NdArray& image, const QTransform& outputToSource, QSize size) const
{
    return composeInto(out, RenderLayer{this, &image, outputToSource}, std::nullopt, size);
}

bool SampledRenderer::draws(const core::NdArray& image) const
{
    // The type must match exactly, since rowFill() reads the memory as dtype_ without converting
    // it.
    return !unsupportedImageReason(image) && image.dtype() == dtype_ && channelCount(image) == channels_;
}

bool composeInto(QImage& out, const RenderLayer& base, const std::optional<RenderLayer>& overlay, QSize size)
{
    if (size.isEmpty() || !base.renderer || !base.image || !base.renderer->draws(*base.image)) return false;
    const bool withOverlay = overlay && overlay->renderer && overlay->image && overlay->renderer->draws(*overlay->image);
    // A buffer shared with another QImage is replaced, since writing to it would first copy pixels
    // that are about to be overwritten. A reused one may still be marked Format_RGB32 from an
    // opaque draw, so its format is set back; both formats have 32 bits, and no pixel is
    // converted.
    if (out.size() != size || out.depth() != 32 || !out.isDetached()) out = QImage(size, QImage::Format_ARGB32_Premultiplied);
    else out.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return false;

    const auto samplingOf = [size](const RenderLayer& layer) {
        return Sampling(layer.outputToSource, size, static_cast<int>(layer.image->dim(1)), static_cast<int>(layer.image->dim(0)));
    };
    // Both samplings and the NaN flags are locals here because the row functions refer to them
    // until the last row is done.
    const Sampling baseSampling = samplingOf(base);
    std::optional<Sampling> overlaySampling;
    if (withOverlay) overlaySampling.emplace(samplingOf(*overlay));
    // The overlay has its own flag: a NaN there only lets the base show through and must not cost
    // the result its opaque mark.
    std::atomic<bool> sawNaN{false}, overlayNaN{false};
    const int width = size.width();
    const SampledRenderer::RowFill fillBase = base.renderer->rowFill(*base.image, baseSampling, width, sawNaN);
    SampledRenderer::RowFill fillOverlay;
    if (withOverlay) fillOverlay = overlay->renderer->rowFill(*overlay->image, *overlaySampling, width, overlayNaN);

    // Each stripe of rows renders the base and then the overlay into a row of its own, so that both
    // layers are read while the row is in the cache.
    uchar* const bits = out.bits();
    const qsizetype bytesPerLine = out.bytesPerLine();
    auto body = [&](const cv::Range& range) {
        // Allocated per call of the body, so threads never share an overlay row.
        std::vector<QRgb> overlayRow(fillOverlay ? static_cast<std::size_t>(width) : 0);
        for (int y = range.start; y < range.end; ++y) {
            auto* line = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
            fillBase(y, line);
            if (!fillOverlay) continue;
            fillOverlay(y, overlayRow.data());
            blendOver(line, overlayRow.data(), width);
        }
    };
    // Stripes of a few rows: threads that other work delays leave their share to the others.
    const int rows = size.height();
    constexpr int kRowsPerStripe = 8;
    // Below 65,536 pixels the calling thread does it all: 256 x 255 stays here, 256 x 256 is
    // split. 600 rows ask for 75 stripes, and the max keeps at least one for a wide output of
    // fewer than 8 rows.
    if (static_cast<std::int64_t>(rows) * width < 64 * 1024) body(cv::Range(0, rows));
    else core::parallelFor(cv::Range(0, rows), body, std::max(1, rows / kRowsPerStripe));

    // Opaque results are copied to the screen instead of blended.
    const bool covered = baseSampling.axisAligned && baseSampling.firstColumn == 0 && baseSampling.endColumn == width &&
                         std::none_of(baseSampling.rows.begin(), baseSampling.rows.end(), [](int r) { return r < 0; });
    // Four-channel data brings its own alpha, so it is never taken as opaque. A rotated image is
    // not either, because coverage is only known from the axis-aligned tables.
    const bool opaque = covered && base.renderer->opaqueColours_ && base.renderer->channels_ != 4 && !sawNaN.load();   // NaN draws nothing
    if (opaque) out.reinterpretAsFormat(QImage::Format_RGB32);
    return true;
}

SampledRenderer::RowFill SampledRenderer::rowFill(const core::NdArray& image, const Sampling& sampling, int outWidth,
                                                   std::atomic<bool>& sawNaN) const
{
    // Only colour images step by this stride; a 2-D array has no third one to read.
    const std::int64_t chanStride = image.ndim() == 3 ? image.strides()[2] : 0;
    auto fill = [&](auto pixel) -> RowFill { return rowFillOf(image, sampling, outWidth, pixel); };

    if (channels_ == 1) {
        if (!valueColours_.empty()) {
            const QRgb* table = valueColours_.data();
            // The element is read as unsigned even for signed types, because the table is indexed
            // by bit pattern.
            if (core::dtypeSize(dtype_) == 1) return fill([table](const std::byte* p) { return table[loadElement<std::uint8_t>(p)]; });
            return fill([table](const std::byte* p) { return table[loadElement<std::uint16_t>(p)]; });
        }
        const LevelMap levelMap(levels_, static_cast<int>(colours_.size()));
        const QRgb* colours = colours_.data();
        RowFill result;
        if (levelMap.has && !levelMap.equal) {
            // The common case without per-pixel branches on the kind of levels.
            visitDType(dtype_, [&]<class T>() {
                // float data is levelled in float: its precision is all the data has.
                using Real = std::conditional_t<std::is_same_v<T, float>, float, double>;
                const Real low = static_cast<Real>(levelMap.low), scale = static_cast<Real>(levelMap.scale);
                const Real last = static_cast<Real>(levelMap.last);
                result = fill([=, &sawNaN](const std::byte* p) {
                    Real position = (static_cast<Real>(loadElement<T>(p)) - low) * scale;
                    if (position != position) {   // NaN
                        // Relaxed order is enough: the flag only goes from false to true, and no
                        // other data depends on when it is seen.
                        sawNaN.store(true, std::memory_order_relaxed);
                        return QRgb(0);
                    }
                    position = position > Real(0) ? position : Real(0);
                    position = position < last ? position : last;
                    return colours[static_cast<int>(position)];
                });
            });
            return result;
        }
        // What remains is data without levels or with equal ones, where index() decides per pixel.
        visitDType(dtype_, [&]<class T>() {
            result = fill([levelMap, colours, &sawNaN](const std::byte* p) {
                const int i = levelMap.index(static_cast<double>(loadElement<T>(p)));
                if (i >= 0) return colours[i];
                sawNaN.store(true, std::memory_order_relaxed);
                return QRgb(0);
            });
        });
        return result;
    }

    const bool alpha = channels_ == 4;
    if (!valueBytes_.empty()) {
        const unsigned char* bytes = valueBytes_.data();
        auto withRaw = [&]<class R>() {
            return fill([bytes, chanStride, alpha](const std::byte* p) {
                const int r = bytes[loadElement<R>(p)];
                const int g = bytes[loadElement<R>(p + chanStride)];
                const int b = bytes[loadElement<R>(p + 2 * chanStride)];
                if (!alpha) return qRgb(r, g, b);
                // Alpha goes through the same levels as the colours and is then multiplied in, as
                // the output format requires.
                return qPremultiply(qRgba(r, g, b, bytes[loadElement<R>(p + 3 * chanStride)]));
            });
        };
        if (core::dtypeSize(dtype_) == 1) return withRaw.template operator()<std::uint8_t>();
        return withRaw.template operator()<std::uint16_t>();
    }
    const LevelMap levelMap(levels_, 256);
    RowFill result;
    visitDType(dtype_, [&]<class T>() {
        result = fill([levelMap, chanStride, alpha](const std::byte* p) {
            // A NaN channel becomes 0 rather than transparent, so it does not touch sawNaN and a
            // three-channel pixel stays opaque.
            auto byte = [&levelMap](double v) { return std::max(levelMap.index(v), 0); };
            const int r = byte(static_cast<double>(loadElement<T>(p)));
            const int g = byte(static_cast<double>(loadElement<T>(p + chanStride)));
            const int b = byte(static_cast<double>(loadElement<T>(p + 2 * chanStride)));
            if (!alpha) return qRgb(r, g, b);
            return qPremultiply(qRgba(r, g, b, byte(static_cast<double>(loadElement<T>(p + 3 * chanStride)))));
        });
    });
    return result;
}

QImage renderSampled(const core::NdArray& image, const PixelMapping& mapping, const QTransform& outputToSource, QSize size)
{
    // Checked before a renderer is built, which for 16-bit data means filling a table of 65,536
    // entries for this single draw.
    if (unsupportedImageReason(image)) return {};
    return SampledRenderer(image.dtype(), channelCount(image), mapping).render(image, outputToSource, size);
}

std::optional<Levels> dataRange(const core::NdArray& image)
{
    const std::optional<core::ValueRange> range = core::valueRange(image);
    if (!range) return std::nullopt;
    // A constant array gives low equal to high, which LevelMap handles without dividing.
    return Levels{range->low, range->high};
}

}  // namespace graphics
