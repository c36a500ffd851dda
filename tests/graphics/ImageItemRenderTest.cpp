// What the image item puts on screen: drawn pixels against the expected colours at a known zoom.

#include "graphics/plot/GraphicsLayoutWidget.h"
#include "graphics/plot/ImageItem.h"
#include "graphics/plot/PlotItem.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace graphics;

namespace {

struct PlotView {
    GraphicsLayoutWidget widget;
    PlotItem* plot = new PlotItem;
    ImageItem* image = new ImageItem;

    PlotView()
    {
        widget.resize(240, 160);
        widget.addItem(plot);
        plot->hideAxis(QStringLiteral("left"));
        plot->hideAxis(QStringLiteral("bottom"));
        plot->setAspectLocked(true);
        plot->invertY(true);
        plot->addItem(image);
        widget.show();
        QApplication::processEvents();
    }

    // The widget pixel at the centre of source pixel (column, row).
    QPoint screenPoint(double column, double row) const
    {
        const QPointF scene = plot->vb->mapToScene(plot->vb->mapDataToView(QPointF(column + 0.5, row + 0.5)));
        return widget.mapFromScene(scene);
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

    const QImage shot = view.widget.grab().toImage();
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
