// What the image item puts on screen: drawn pixels against the expected colours at a known zoom.

#include "graphics/plot/GraphicsLayoutWidget.h"
#include "graphics/plot/ImageItem.h"
#include "graphics/plot/PlotItem.h"
#include "ImagePlotSetup.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include <gtest/gtest.h>

using namespace graphics;

namespace {

// The view sits at an offset inside its window, as in the application: the window paints its
// children into one surface, each at its own offset.
struct PlotView {
    QWidget window;
    GraphicsLayoutWidget& widget = *new GraphicsLayoutWidget(&window);
    PlotItem* plot = addImagePlot(widget);
    ImageItem* image = new ImageItem;

    PlotView()
    {
        window.resize(300, 220);
        widget.setGeometry(37, 23, 240, 160);
        plot->addItem(image);
        window.show();
        QApplication::processEvents();
    }

    // The window pixel at the centre of source pixel (column, row).
    QPoint screenPoint(double column, double row) const
    {
        const QPointF scene = plot->vb->mapToScene(plot->vb->mapDataToView(QPointF(column + 0.5, row + 0.5)));
        return widget.viewport()->mapTo(&window, widget.mapFromScene(scene));
    }
};

}  // namespace

TEST(ImageItemRender, DrawsLevelledGreyAtKnownZoomWithRowZeroOnTop)
{
    PlotView view;
    core::NdArray data(core::DType::UInt16, {2, 3});
    const std::uint16_t values[2][3] = {{100, 200, 300}, {0, 250, 1000}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) data.at<std::uint16_t>({r, c}) = values[r][c];
    view.image->setImage(data, false, Levels{100, 300});
    view.plot->setRange(QRectF(0, 0, 3, 2));
    QApplication::processEvents();

    // 3 x 2 pixels in a view about 240 x 160: each source pixel is tens of screen pixels wide.
    const auto range = view.plot->viewRange();
    EXPECT_NEAR(range[0][1] - range[0][0], 3.0, 0.2);

    // What the window's own paint put into its surface (grab() would paint the view separately).
    view.window.repaint();
    const auto* surface = dynamic_cast<QImage*>(view.window.backingStore()->paintDevice());
    ASSERT_NE(surface, nullptr);
    const QImage shot = surface->copy();
    const int expected[2][3] = {{0, 128, 255}, {0, 192, 255}};  // 256 bins over 100..300, clamped
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            const QPoint p = view.screenPoint(c, r);
            const QRgb px = shot.pixel(p);
            EXPECT_EQ(qRed(px), expected[r][c]) << "pixel " << r << "," << c;
            EXPECT_EQ(qRed(px), qGreen(px));
            EXPECT_EQ(qRed(px), qBlue(px));
        }
    // Row 0 is drawn above row 1.
    EXPECT_LT(view.screenPoint(0, 0).y(), view.screenPoint(0, 1).y());
}

TEST(ImageItemRender, LandsWhereTheDeviceTransformPutsIt)
{
    // A painter whose device mapping adds an offset beyond its world transform (as a widget painting
    // into its window's surface has): the image must land once offset, not twice.
    ImageItem item;
    core::NdArray data(core::DType::UInt8, {2, 2});
    data.at<std::uint8_t>({0, 0}) = 40;
    data.at<std::uint8_t>({0, 1}) = 80;
    data.at<std::uint8_t>({1, 0}) = 120;
    data.at<std::uint8_t>({1, 1}) = 160;
    item.setImage(data, false);   // no levels: values index the grey map directly

    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setViewport(10, 7, 40, 40);
    painter.setWindow(0, 0, 40, 40);
    painter.scale(5, 5);
    QStyleOptionGraphicsItem option;
    option.exposedRect = item.boundingRect();
    item.paint(&painter, &option, nullptr);
    painter.end();

    EXPECT_EQ(canvas.pixel(12, 9), qRgb(40, 40, 40));
    EXPECT_EQ(canvas.pixel(17, 9), qRgb(80, 80, 80));
    EXPECT_EQ(canvas.pixel(12, 14), qRgb(120, 120, 120));
    EXPECT_EQ(canvas.pixel(19, 16), qRgb(160, 160, 160));
    EXPECT_EQ(qAlpha(canvas.pixel(9, 9)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(21, 9)), 0);
}

// The item keeps its prepared colours while the levels stay; whatever changes them in between (new
// images with their own levels, levels set and set back) the pixels drawn follow the levels in force.
TEST(ImageItemRender, FollowsEveryChangeOfLevelsAcrossImages)
{
    PlotView view;
    auto ramp = [](std::uint16_t a, std::uint16_t b) {
        core::NdArray data(core::DType::UInt16, {1, 2});
        data.at<std::uint16_t>({0, 0}) = a;
        data.at<std::uint16_t>({0, 1}) = b;
        return data;
    };
    view.plot->setRange(QRectF(0, 0, 2, 1));
    auto drawn = [&view] {
        QApplication::processEvents();
        view.window.repaint();
        const QImage shot = dynamic_cast<QImage*>(view.window.backingStore()->paintDevice())->copy();
        return std::pair{qRed(shot.pixel(view.screenPoint(0, 0))), qRed(shot.pixel(view.screenPoint(1, 0)))};
    };
    view.image->setImage(ramp(0, 1000), false, Levels{0, 1000});
    EXPECT_EQ(drawn(), std::pair(0, 255));
    view.image->setImage(ramp(500, 600));   // its own range
    EXPECT_EQ(drawn(), std::pair(0, 255));
    view.image->setLevels(Levels{0, 1000});
    EXPECT_EQ(drawn(), std::pair(128, 153));
    view.image->setImage(ramp(0, 1000));     // its range is the levels drawn last
    view.image->setLevels(Levels{0, 2000});
    EXPECT_EQ(drawn(), std::pair(0, 128));
    view.image->setLevels(Levels{0, 1000}, false);
    view.image->update();
    EXPECT_EQ(drawn(), std::pair(0, 255));
}
