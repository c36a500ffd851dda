// A label overlay that repaints only the bands an edit changed must leave the same pixels on screen
// as a full repaint, and must not touch what lies between the bands; whether the overlay draws
// itself or is composed in the image's pass. A composed overlay shows what two layers show.

#include "graphics/plot/GraphicsLayoutWidget.h"
#include "graphics/plot/ImageItem.h"
#include "graphics/plot/PlotItem.h"
#include "ImagePlotSetup.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <functional>
#include <utility>
#include <vector>

using namespace graphics;

namespace {

// An image with a label overlay, the view at an offset inside its window as in the application;
// `composed`: the overlay is drawn in the image's pass.
struct OverlayView {
    QWidget window;
    GraphicsLayoutWidget& widget = *new GraphicsLayoutWidget(&window);
    PlotItem* plot = addImagePlot(widget);
    ImageItem* image = new ImageItem;
    ImageItem* labels = new ImageItem;
    core::NdArray labelMap{core::DType::UInt8, {60, 80}};

    explicit OverlayView(const QRectF& range, bool composed)
    {
        window.resize(320, 240);
        widget.setGeometry(29, 17, 260, 190);
        plot->addItem(image);
        plot->addItem(labels);

        core::NdArray grey(core::DType::UInt8, {60, 80});
        for (int r = 0; r < 60; ++r)
            for (int c = 0; c < 80; ++c) grey.at<std::uint8_t>({r, c}) = static_cast<std::uint8_t>((r * 7 + c * 13) % 256);
        image->setImage(grey, false, Levels{0, 255});
        std::vector<QRgb> table(256, qRgba(0, 0, 0, 0));
        table[1] = qRgba(255, 0, 0, 255);
        table[2] = qRgba(0, 200, 255, 255);
        labels->setLookupTable(table);
        labels->setOpacity(0.6);
        labels->setImage(labelMap, false);
        if (composed) image->setOverlay(labels);
        plot->setRange(range, 0.0);
        window.show();
        QApplication::processEvents();
    }

    QImage& surface() { return *dynamic_cast<QImage*>(window.backingStore()->paintDevice()); }

    void paintLabel(const QRect& rect, std::uint8_t value)
    {
        for (int r = rect.top(); r <= rect.bottom(); ++r)
            for (int c = rect.left(); c <= rect.right(); ++c) labelMap.at<std::uint8_t>({r, c}) = value;
    }

    QPoint windowPoint(QPointF source) const
    {
        const QPointF scene = plot->vb->mapToScene(plot->vb->mapDataToView(source));
        return widget.viewport()->mapTo(&window, widget.mapFromScene(scene));
    }
};

}  // namespace

TEST(ImageItemPartialRepaint, BandsRepaintLikeAFullRepaintAndLeaveTheRestAlone)
{
    // Zoomed in at a fractional scale, and zoomed out so that screen pixels skip source pixels.
    const struct {
        QRectF range;
        bool composed;
    } cases[] = {{QRectF(3.3, 2.7, 41.5, 30.2), false}, {QRectF(0, 0, 80, 60), false},
                 {QRectF(3.3, 2.7, 41.5, 30.2), true}, {QRectF(0, 0, 80, 60), true}};
    for (const auto& [range, composed] : cases) {
        SCOPED_TRACE(QStringLiteral("range %1,%2 %3x%4%5").arg(range.x()).arg(range.y()).arg(range.width()).arg(range.height())
                         .arg(composed ? ", composed" : "").toStdString());
        OverlayView view(range, composed);
        ASSERT_FALSE(view.surface().isNull());

        // Two thin bands far apart, as a brush rim edit reports them, and a marker between them
        // that a repaint of the box around both bands would overwrite.
        const QRect bands[] = {QRect(5, 6, 30, 2), QRect(12, 24, 9, 3)};
        const QPoint between = view.windowPoint(QPointF(25.5, 15.5));
        ASSERT_TRUE(view.surface().rect().contains(between));
        view.surface().setPixel(between, qRgb(1, 2, 3));

        view.paintLabel(bands[0], 1);
        view.paintLabel(bands[1], 2);
        for (const QRect& band : bands) view.labels->updateImageRect(band);
        QApplication::processEvents();
        const QImage partial = view.surface().copy();
        EXPECT_EQ(partial.pixel(between), qRgb(1, 2, 3));

        view.window.repaint();
        const QImage full = view.surface().copy();
        int differing = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                if (partial.pixel(x, y) != full.pixel(x, y) && QPoint(x, y) != between) ++differing;
        EXPECT_EQ(differing, 0);
        // The edit did reach the screen: a band's centre shows the label blended over the image.
        EXPECT_NE(full.pixel(view.windowPoint(QPointF(10.5, 6.5))), qRgb(1, 2, 3));
        EXPECT_GT(qRed(partial.pixel(view.windowPoint(QPointF(10.5, 6.5)))), 150);
    }
}

TEST(ImageItemOverlay, AComposedOverlayShowsWhatTwoLayersShowInEveryState)
{
    const QRectF range(3.3, 2.7, 41.5, 30.2);
    OverlayView composed(range, true);
    OverlayView layered(range, false);
    ASSERT_EQ(composed.image->overlay(), composed.labels);
    auto both = [&](const auto& change) {
        for (OverlayView* view : {&composed, &layered}) change(*view);
        QApplication::processEvents();
    };
    both([](OverlayView& v) { v.paintLabel(QRect(10, 8, 20, 12), 1); v.paintLabel(QRect(25, 15, 10, 10), 2); v.labels->updateImage(); });
    const QPoint labelled = composed.windowPoint(QPointF(12.5, 10.5));
    composed.window.repaint();
    EXPECT_GT(qRed(composed.surface().pixel(labelled)), 150);   // label 1, red, over the image

    const std::vector<std::pair<const char*, std::function<void(OverlayView&)>>> states{
        {"overlay at 0.6", [](OverlayView&) {}},
        {"overlay opaque", [](OverlayView& v) { v.labels->setOpacity(1.0); }},
        {"new colours", [](OverlayView& v) {
             std::vector<QRgb> table(256, qRgba(0, 0, 0, 0));
             table[1] = qRgba(0, 255, 0, 128);
             v.labels->setLookupTable(table);
         }},
        {"levels of the image", [](OverlayView& v) { v.image->setLevels(Levels{50, 120}); }},
        {"overlay hidden", [](OverlayView& v) { v.labels->setVisible(false); }},
        {"overlay shown again", [](OverlayView& v) { v.labels->setVisible(true); }},
        {"image translucent", [](OverlayView& v) { v.image->setOpacity(0.5); }},
        {"colour image", [](OverlayView& v) {
             v.image->setOpacity(1.0);
             core::NdArray rgb(core::DType::UInt8, {60, 80, 3});
             rgb.asMat().setTo(cv::Scalar(30, 90, 200));
             v.image->setImage(rgb, false, Levels{0, 255});
         }},
        {"overlay elsewhere", [](OverlayView& v) { v.labels->setPos(4, 3); }},
        {"overlay back over the image", [](OverlayView& v) { v.labels->setPos(0, 0); }},
        {"overlay of another size", [](OverlayView& v) { v.labels->setImage(core::NdArray(core::DType::UInt8, {30, 40}), false); }},
        {"image cleared", [](OverlayView& v) {
             v.labels->setImage(v.labelMap, false);
             v.image->clear();
         }},
    };
    for (const auto& [what, change] : states) {
        SCOPED_TRACE(what);
        both(change);
        composed.window.repaint();
        layered.window.repaint();
        EXPECT_TRUE(composed.surface() == layered.surface());
    }
    // The last state shows the overlay alone (label 1 now half-transparent green): it drew itself.
    EXPECT_GT(qGreen(composed.surface().pixel(labelled)), 100);
}
