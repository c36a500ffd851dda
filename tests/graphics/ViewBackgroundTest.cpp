// What an empty view shows: its background brush over the viewport's own fill, for opaque and
// see-through brushes alike.

#include "graphics/GraphicsOptions.h"
#include "graphics/plot/GraphicsLayoutWidget.h"
#include "graphics/plot/ImageItem.h"
#include "graphics/plot/PlotItem.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>

using namespace graphics;

// Paints the same two layers, viewport fill and then brush, into a one-pixel image and compares
// the result with a pixel of the window's backing store.
TEST(ViewBackground, BrushIsDrawnOverTheViewportFill)
{
    const QColor previous = backgroundOption();
    // The first colour is opaque and hides the viewport's fill completely. The second has alpha
    // 100, so the result is right only if the fill was painted underneath.
    for (const QColor& colour : {QColor(200, 30, 40), QColor(20, 150, 90, 100)}) {
        SCOPED_TRACE(colour.name(QColor::HexArgb).toStdString());
        setBackgroundOption(colour);
        QWidget window;
        window.resize(120, 90);
        auto* view = new GraphicsLayoutWidget(&window);
        // The offset makes view and window coordinates differ. The backing store belongs to the
        // window, so view positions must go through mapTo before they are looked up in it.
        view->setGeometry(11, 7, 80, 60);
        window.show();
        QApplication::processEvents();
        // Paints at once instead of queueing an update, so the backing store holds the finished
        // frame when it is read below.
        window.repaint();
        // The cast succeeds only where the window is painted into a QImage; on another kind of
        // surface the assertion stops the test before a pixel is read.
        const auto* surface = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
        ASSERT_NE(surface, nullptr);

        // Using the surface's own format makes the blending round the same way, so the two pixels
        // can be compared for exact equality.
        QImage expected(1, 1, surface->format());
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), view->viewport()->palette().brush(view->viewport()->backgroundRole()));
        painter.fillRect(expected.rect(), colour);
        painter.end();
        const QPoint inside = view->viewport()->mapTo(&window, QPoint(40, 30));
        ASSERT_TRUE(surface->rect().contains(inside));
        EXPECT_EQ(surface->pixel(inside), expected.pixel(0, 0));
    }
    setBackgroundOption(previous);
}

TEST(ViewBackground, EveryPixelAroundAnOpaqueImageIsRepainted)
{
    // The background is left out under an opaque image; the pixels along its edges that the image
    // only partly covers must still get one or the other. The first frame shows the image in
    // blue elsewhere, so a pixel left over from it stands out. A see-through brush (as the labeler
    // views have) is drawn over the viewport's fill, which is left out under the image as well.
    const QColor previous = backgroundOption();
    const QColor opaqueColour(200, 30, 40), seeThrough(20, 150, 90, 100);
    // The image covers 0 to 4 in x and 0 to 3 in y. The first range, -0.37 to 4.93 by -0.61 to
    // 3.49, leaves background on all four sides; the second, 1.2 to 3.3 by 0.7 to 2.0, lies wholly
    // within the image. The fractions keep the image's edges off whole pixels.
    const QRectF around(-0.37, -0.61, 5.3, 4.1), inside(1.2, 0.7, 2.1, 1.3);
    const std::pair<QColor, QRectF> cases[] = {{opaqueColour, around}, {opaqueColour, inside}, {seeThrough, around}, {seeThrough, inside}};
    for (const auto& [colour, range] : cases) {
        SCOPED_TRACE(testing::Message() << colour.name(QColor::HexArgb).toStdString() << ", range " << range.x() << "," << range.y());
        setBackgroundOption(colour);
        QWidget window;
        window.resize(200, 150);
        auto* view = new GraphicsLayoutWidget(&window);
        view->setGeometry(13, 9, 170, 120);
        auto* plot = new PlotItem;
        auto* image = new ImageItem;
        view->addItem(plot);
        plot->hideAxis(QStringLiteral("left"));
        plot->hideAxis(QStringLiteral("bottom"));
        plot->addItem(image);
        core::NdArray data(core::DType::UInt8, {3, 4});
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) data.at<std::uint8_t>({r, c}) = static_cast<std::uint8_t>(40 + 50 * c + 10 * r);
        // With every entry blue, the first frame shows the image in blue whatever the data holds.
        // Blue is neither grey nor one of the backgrounds, so the count below can recognise it.
        image->setLookupTable(std::vector<QRgb>(256, qRgb(0, 0, 255)));
        image->setImage(data, false, Levels{0, 255});
        // The background is left out only under the opaque area. If that were empty, the whole
        // background would be painted and the test would prove nothing.
        ASSERT_FALSE(image->opaqueArea().isEmpty());
        // The first frame is shifted by 0.9 and 0.45 data units, so its edges fall on other pixels
        // than in the second frame and some blue pixels must turn into background.
        plot->setRange(range.translated(0.9, 0.45), 0.0);
        window.show();
        QApplication::processEvents();

        // The map and the range both change before events are processed, so the frame read below
        // has the new colours at the new place.
        image->setColorMap(ColorMap::grey());
        plot->setRange(range, 0.0);
        QApplication::processEvents();
        const auto* surface = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
        ASSERT_NE(surface, nullptr);
        QImage expected(1, 1, surface->format());
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), view->viewport()->palette().brush(view->viewport()->backgroundRole()));
        painter.fillRect(expected.rect(), colour);
        painter.end();
        const QRgb background = expected.pixel(0, 0);
        const QRect area(view->viewport()->mapTo(&window, QPoint(0, 0)), view->viewport()->size());
        int stale = 0, shown = 0, around = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb px = surface->pixel(x, y);
                // Equal channels mean an image pixel, because the grey map is in use and both
                // brushes have unequal channels. A pixel that is neither grey nor exactly the
                // background counts as stale, which also catches an edge pixel mixed from the two.
                const bool grey = qRed(px) == qGreen(px) && qGreen(px) == qBlue(px);
                stale += !grey && px != background;
                shown += grey;
                around += px == background;
            }
        EXPECT_EQ(stale, 0);
        // These two minimums keep the test from passing on a frame that shows only image or only
        // background. The view has 170 x 120 = 20400 pixels.
        EXPECT_GT(shown, 1000);
        EXPECT_GT(around, 100);
    }
    setBackgroundOption(previous);
}

TEST(ViewBackground, OnlyAnOpaqueImageClaimsToCoverWhatItDraws)
{
    core::NdArray grey(core::DType::UInt16, {4, 5});
    core::NdArray rgba(core::DType::UInt8, {4, 5, 4});
    core::NdArray floats(core::DType::Float32, {4, 5});   // may hold NaN, which draws nothing
    ImageItem item;
    item.setImage(grey);
    // The shape is rows, then columns, so 4 by 5 data covers a rectangle 5 wide and 4 high.
    EXPECT_EQ(item.opaqueArea().boundingRect(), QRectF(0, 0, 5, 4));
    item.setOpacity(0.5);
    EXPECT_TRUE(item.opaqueArea().isEmpty());
    // Full opacity is restored first, so that the table alone decides the next check. One
    // transparent entry among the 256 is enough to withdraw the claim.
    item.setOpacity(1.0);
    std::vector<QRgb> table(256, qRgb(9, 9, 9));
    table[0] = qRgba(0, 0, 0, 0);   // a label overlay's transparent 0
    item.setLookupTable(table);
    EXPECT_TRUE(item.opaqueArea().isEmpty());
    // With an opaque map back in place, only the kind of data can empty the area: an alpha channel
    // in one case, floating-point values in the other.
    item.setColorMap(ColorMap::grey());
    for (const core::NdArray* data : {&rgba, &floats}) {
        item.setImage(*data);
        EXPECT_TRUE(item.opaqueArea().isEmpty());
    }
}
