// Level mapping and the sampled renderer: every dtype and channel count is drawn or refused.

#include "graphics/plot/ImageRendering.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace graphics;
using core::DType;
using core::NdArray;

TEST(LevelIndex, MapsValuesOntoTheTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        std::optional<Levels> levels;
        int entries;
        int expected;
    } cases[] = {
        {0, Levels{0, 255}, 256, 0},
        {255, Levels{0, 255}, 256, 255},
        {127.5, Levels{0, 255}, 256, 128},
        {127.4, Levels{0, 255}, 256, 127},
        {-10, Levels{0, 255}, 256, 0},       // below low: first entry
        {1e9, Levels{0, 255}, 256, 255},     // above high: last entry
        {200, Levels{100, 300}, 256, 128},
        {100, Levels{0, 100}, 256, 255},     // the high level itself is the top
        {1000, Levels{0, 1000}, 2, 1},       // small table
        {5, Levels{5, 5}, 256, 255},         // equal levels: at or above low is the top ...
        {4.999, Levels{5, 5}, 256, 0},       // ... below is the bottom, no division by zero
        {0, Levels{255, 0}, 256, 255},       // inverted levels invert the ramp
        {17, std::nullopt, 256, 17},         // no levels: the value indexes the table
        {300, std::nullopt, 256, 255},
        {-3, std::nullopt, 256, 0},
        {nan, Levels{0, 1}, 256, -1},        // NaN has no colour
    };
    for (const Case& c : cases)
        EXPECT_EQ(levelIndex(c.value, c.levels, c.entries), c.expected) << "value " << c.value;
}

namespace {

std::vector<QRgb> greyTable();

}  // namespace

// Small integers are drawn through a table of every raw value: each value must get the colour that
// levelIndex gives it, for signed and unsigned data, any levels and none.
TEST(RenderSampled, EverySmallIntegerValueTakesItsLevelledColour)
{
    const std::optional<Levels> levelsCases[] = {Levels{0, 255},     Levels{-1000.5, 20000}, Levels{300, 40},
                                                 Levels{7, 7},       Levels{-70000, 70000},  std::nullopt};
    for (const DType dtype : {DType::UInt8, DType::Int8, DType::UInt16, DType::Int16}) {
        const int bits = core::dtypeSize(dtype) == 1 ? 8 : 16;
        NdArray data(dtype, {1 << (bits - 8), 256});   // every raw pattern once
        for (int raw = 0; raw < (1 << bits); ++raw) {
            if (bits == 8) static_cast<std::uint8_t*>(data.data())[raw] = static_cast<std::uint8_t>(raw);
            else static_cast<std::uint16_t*>(data.data())[raw] = static_cast<std::uint16_t>(raw);
        }
        const NdArray values = data.astype(DType::Float64);
        for (const std::optional<Levels>& levels : levelsCases) {
            const QImage out = renderSampled(data, PixelMapping{levels, greyTable()}, QTransform(),
                                             QSize(256, static_cast<int>(data.dim(0))));
            ASSERT_FALSE(out.isNull());
            for (int raw = 0; raw < (1 << bits); ++raw) {
                const int expected = levelIndex(values.ptr<double>()[raw], levels, 256);
                ASSERT_EQ(qRed(out.pixel(raw % 256, raw / 256)), expected)
                    << core::dtypeName(dtype).toStdString() << " raw " << raw << " levels "
                    << (levels ? levels->low : -1) << ".." << (levels ? levels->high : -1);
            }
        }
    }
}

namespace {

std::vector<QRgb> greyTable()
{
    std::vector<QRgb> t(256);
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = qRgb(i, i, i);
    return t;
}

// A 2 x 2 image whose pixel (0, 1) holds `value` in every channel; the rest are 0.
NdArray imageWith(DType dtype, NdArray::Shape shape, double value)
{
    NdArray a(dtype, shape);
    const std::int64_t channels = shape.size() == 3 ? shape[2] : 1;
    NdArray f = NdArray(DType::Float64, shape);
    for (std::int64_t c = 0; c < channels; ++c) {
        if (shape.size() == 3) f.at<double>({0, 1, c}) = value;
        else f.at<double>({0, 1}) = value;
    }
    return f.astype(dtype);
}

}  // namespace

TEST(RenderSampled, DrawsEveryDtypeAndSupportedChannelCount)
{
    const QTransform oneToOne;   // output pixel (x, y) samples source pixel (x, y)
    for (DType dtype : {DType::Bool, DType::Int8, DType::UInt8, DType::Int16, DType::UInt16, DType::Int32,
                        DType::UInt32, DType::Int64, DType::UInt64, DType::Float32, DType::Float64}) {
        const double high = dtype == DType::Bool ? 1.0 : 100.0;
        for (const NdArray::Shape& shape : {NdArray::Shape{2, 2}, NdArray::Shape{2, 2, 1}, NdArray::Shape{2, 2, 3},
                                            NdArray::Shape{2, 2, 4}}) {
            const NdArray image = imageWith(dtype, shape, high);
            const QImage out = renderSampled(image, PixelMapping{Levels{0, high}, greyTable()}, oneToOne, QSize(2, 2));
            SCOPED_TRACE(core::dtypeName(dtype).toStdString() + " " + image.shapeText().toStdString());
            ASSERT_FALSE(out.isNull());
            EXPECT_EQ(out.pixel(1, 0), qRgb(255, 255, 255));    // the value at high
            const QRgb zero = out.pixel(0, 0);
            EXPECT_EQ(qRed(zero), 0);
            // Colour images with 4 channels carry alpha 0 where the alpha channel is 0.
            EXPECT_EQ(qAlpha(zero), shape.size() == 3 && shape[2] == 4 ? 0 : 255);
        }
    }
}

TEST(RenderSampled, RefusesShapesItCannotDraw)
{
    for (const NdArray::Shape& shape : {NdArray::Shape{4}, NdArray::Shape{2, 2, 2}, NdArray::Shape{2, 2, 5},
                                        NdArray::Shape{2, 2, 2, 3}, NdArray::Shape{}}) {
        const NdArray image(DType::UInt8, shape);
        EXPECT_TRUE(unsupportedImageReason(image).has_value()) << image.shapeText().toStdString();
        EXPECT_TRUE(renderSampled(image, PixelMapping{std::nullopt, greyTable()}, QTransform(), QSize(4, 4)).isNull());
    }
}

TEST(RenderSampled, SamplesAtScreenResolutionWithTransparentOutside)
{
    // A 4 x 2 image shown 3x enlarged and shifted: output pixel (x, y) samples ((x - 3) / 3, y / 3).
    NdArray image(DType::UInt8, {2, 4});
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) image.at<std::uint8_t>({r, c}) = static_cast<std::uint8_t>(10 * (4 * r + c));
    const QTransform outputToSource = QTransform::fromTranslate(-3, 0) * QTransform::fromScale(1.0 / 3, 1.0 / 3);
    const QImage out = renderSampled(image, PixelMapping{std::nullopt, greyTable()}, outputToSource, QSize(18, 9));
    ASSERT_EQ(out.size(), QSize(18, 9));
    EXPECT_EQ(qAlpha(out.pixel(2, 0)), 0);           // left of the image
    EXPECT_EQ(out.pixel(3, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(14, 2), qRgb(30, 30, 30));   // column 3, row 0
    EXPECT_EQ(out.pixel(4, 4), qRgb(40, 40, 40));    // column 0, row 1
    EXPECT_EQ(qAlpha(out.pixel(15, 4)), 0);          // right of the image
    EXPECT_EQ(qAlpha(out.pixel(5, 7)), 0);           // below the image
}

TEST(RenderSampled, LookupTableAlphaAndNaN)
{
    // A label overlay: row 0 transparent, row 2 red; NaN in float data draws nothing.
    std::vector<QRgb> labels(256, qRgba(0, 0, 0, 0));
    labels[2] = qRgba(255, 0, 0, 255);
    NdArray label(DType::UInt8, {1, 2});
    label.at<std::uint8_t>({0, 1}) = 2;
    const QImage out = renderSampled(label, PixelMapping{std::nullopt, labels}, QTransform(), QSize(2, 1));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(out.pixel(1, 0), qRgba(255, 0, 0, 255));

    NdArray f(DType::Float32, {1, 2});
    f.at<float>({0, 0}) = std::numeric_limits<float>::quiet_NaN();
    f.at<float>({0, 1}) = 1.0f;
    const QImage grey = renderSampled(f, PixelMapping{Levels{0, 1}, greyTable()}, QTransform(), QSize(2, 1));
    EXPECT_EQ(qAlpha(grey.pixel(0, 0)), 0);
    EXPECT_EQ(grey.pixel(1, 0), qRgb(255, 255, 255));
}

namespace {

// Deterministic noise: values 0 .. modulo - 1 scattered over the image.
NdArray noise(DType dtype, NdArray::Shape shape, unsigned modulo, unsigned seed)
{
    NdArray f(DType::Float64, shape);
    auto* p = static_cast<double*>(f.data());
    for (std::int64_t i = 0; i < f.size(); ++i) p[i] = static_cast<double>(((static_cast<unsigned>(i) * 2654435761u + seed) >> 7) % modulo);
    return f.astype(dtype);
}

}  // namespace

TEST(ComposeInto, ShowsWhatTheOverlayDrawnOverTheImageByQtShows)
{
    std::vector<QRgb> labels(256, qRgba(0, 0, 0, 0));
    labels[1] = qRgba(255, 0, 0, 255);
    labels[2] = qRgba(0, 200, 255, 255);
    labels[3] = qRgba(40, 255, 0, 90);   // a colour of its own translucency
    const NdArray grey16 = noise(DType::UInt16, {40, 50}, 65536, 1);
    const NdArray rgb = noise(DType::UInt8, {40, 50, 3}, 256, 2);
    const NdArray floats = noise(DType::Float32, {40, 50}, 1000, 3);
    const NdArray map = noise(DType::UInt8, {40, 50}, 4, 4);
    const NdArray smallMap = noise(DType::UInt8, {20, 25}, 4, 5);
    const QTransform shrunk = QTransform::fromTranslate(-7, -3) * QTransform::fromScale(2.7, 2.7);
    const QTransform enlarged = QTransform::fromTranslate(5, 2) * QTransform::fromScale(0.37, 0.41);
    const QTransform turned = QTransform().translate(20, 5).rotate(30).scale(0.6, 0.6);
    const struct Case {
        const char* what;
        const NdArray* image;
        PixelMapping imageMapping;
        const NdArray* overlay;
        double overlayOpacity;
        QTransform outputToSource;
    } cases[] = {
        {"u16 grey, overlay at 0.6, shrunk", &grey16, {Levels{5000, 60000}, greyTable()}, &map, 0.6, shrunk},
        {"u16 grey, overlay opaque, enlarged", &grey16, {Levels{0, 65535}, greyTable()}, &map, 1.0, enlarged},
        {"u16 grey at 0.5, overlay at 0.25, turned", &grey16, {Levels{0, 40000}, greyTable(), 0.5}, &map, 0.25, turned},
        {"colour image, overlay at 0.6", &rgb, {Levels{10, 200}, greyTable()}, &map, 0.6, shrunk},
        {"float image, overlay at 0.8", &floats, {Levels{0, 999}, greyTable()}, &map, 0.8, enlarged},
        {"overlay of half the size", &grey16, {Levels{0, 65535}, greyTable()}, &smallMap, 0.6, enlarged},
    };
    const QSize size(64, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int channels = c.image->ndim() == 3 ? static_cast<int>(c.image->dim(2)) : 1;
        const SampledRenderer image(c.image->dtype(), channels, c.imageMapping);
        const SampledRenderer overlay(DType::UInt8, 1, PixelMapping{std::nullopt, labels, c.overlayOpacity});
        const QTransform overlayToSource = c.overlay->dim(0) == c.image->dim(0)
                                               ? c.outputToSource
                                               : c.outputToSource * QTransform::fromScale(0.5, 0.5);

        QImage composed;
        ASSERT_TRUE(composeInto(composed, {&image, c.image, c.outputToSource}, RenderLayer{&overlay, c.overlay, overlayToSource}, size));

        QImage layered(size, QImage::Format_ARGB32_Premultiplied);
        layered.fill(Qt::transparent);
        QPainter painter(&layered);
        painter.drawImage(0, 0, image.render(*c.image, c.outputToSource, size));
        painter.drawImage(0, 0, overlay.render(*c.overlay, overlayToSource, size));
        painter.end();

        // Premultiplied values compared as stored (an opaque result is stored with alpha 255 too).
        int differing = 0;
        for (int y = 0; y < size.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(composed.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(layered.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) differing += a[x] != b[x];
        }
        EXPECT_EQ(differing, 0);
    }

    // An overlay that cannot be drawn is left out; an opaque image stays opaque under an overlay.
    const QTransform covering = QTransform::fromScale(0.6, 0.6);
    const SampledRenderer image(DType::UInt16, 1, PixelMapping{Levels{0, 65535}, greyTable()});
    const SampledRenderer wrongKind(DType::UInt16, 1, PixelMapping{std::nullopt, labels});
    const SampledRenderer overlay(DType::UInt8, 1, PixelMapping{std::nullopt, labels, 0.6});
    QImage composed;
    ASSERT_TRUE(composeInto(composed, {&image, &grey16, covering}, RenderLayer{&wrongKind, &map, covering}, size));
    EXPECT_EQ(composed, image.render(grey16, covering, size));
    ASSERT_TRUE(composeInto(composed, {&image, &grey16, covering}, RenderLayer{&overlay, &map, covering}, size));
    EXPECT_EQ(composed.format(), QImage::Format_RGB32);   // copied to the screen, not blended
}

TEST(DataRange, OnePassMinMaxIgnoringNaN)
{
    NdArray u16(DType::UInt16, {2, 3});
    u16.at<std::uint16_t>({0, 2}) = 7;
    u16.at<std::uint16_t>({1, 1}) = 60000;
    EXPECT_EQ(dataRange(u16), (Levels{0, 60000}));

    NdArray f(DType::Float64, {3});
    f.at<double>({0}) = std::numeric_limits<double>::quiet_NaN();
    f.at<double>({1}) = -2.5;
    f.at<double>({2}) = 4;
    EXPECT_EQ(dataRange(f), (Levels{-2.5, 4}));

    NdArray allNan(DType::Float32, {2});
    allNan.at<float>({0}) = allNan.at<float>({1}) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(dataRange(allNan).has_value());
    EXPECT_FALSE(dataRange(NdArray(DType::UInt8, {0, 4})).has_value());

    // A channel view (strided) is measured on its own values.
    NdArray rgb(DType::Int16, {1, 2, 3});
    rgb.at<std::int16_t>({0, 0, 1}) = -9;
    rgb.at<std::int16_t>({0, 1, 1}) = 12;
    rgb.at<std::int16_t>({0, 1, 0}) = 500;
    EXPECT_EQ(dataRange(rgb.channel(1)), (Levels{-9, 12}));
}
