// The display window a user types into a labeler view's level boxes holds in data values while the
// view steps through images of different ranges; without one, every image gets its own levels.
// Checked on what the view paints: the same data value keeps its grey from one slice to the next.

#include "tessary/views/Fenwix.h"

#include "tessary/views/Vintrel.h"

#include "graphics/plot/ImageItem.h"

#include <QApplication>
#include <QBackingStore>
#include <QDoubleSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

using namespace tessary;

namespace {

// A 4 x 4 soft-tissue slice: pixel i holds 100 * i (0 to 1500). With `clip`, pixel 15 is a metal
// clip far above the rest, which widens the slice's own range twentyfold.
core::NdArray slice(bool clip)
{
    core::NdArray a(core::DType::UInt16, {4, 4});
    for (int i = 0; i < 16; ++i) a.at<std::uint16_t>({i / 4, i % 4}) = static_cast<std::uint16_t>(100 * i);
    if (clip) a.at<std::uint16_t>({3, 3}) = 30000;
    return a;
}

struct DisplayWindow : ::testing::Test {
    QWidget window;
    std::array<Fenwix*, 2> views{new Fenwix(&window), new Fenwix(&window)};

    void SetUp() override
    {
        window.resize(620, 320);
        views[0]->setGeometry(0, 0, 300, 320);
        views[1]->setGeometry(310, 0, 300, 320);
        window.show();
        QApplication::processEvents();
    }

    // What the window shows each image with: setImage, as the main window does, then a fit.
    void show(Fenwix* view, const core::NdArray& image)
    {
        view->tessary_plot->setImage(image);
        view->tessary_plot->vb->autoRange();
        QApplication::processEvents();
    }

    // The user selects the box's text, types the value and presses Return.
    static void type(QDoubleSpinBox* box, double value)
    {
        box->selectAll();
        QTest::keyClicks(box, box->locale().toString(value, 'f', 2));
        QTest::keyClick(box, Qt::Key_Return);
    }

    // The colour the window's own paint gave the centre of source pixel `i` of the view, once the
    // scene's pending updates have reached it, as they do for the user.
    QRgb painted(Fenwix* view, int i)
    {
        QApplication::processEvents();
        window.repaint();
        const auto* surface = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
        if (!surface) return 0;
        const auto* vb = view->tessary_plot->vb;
        const QPointF scene = vb->mapToScene(vb->mapDataToView(QPointF(i % 4 + 0.5, i / 4 + 0.5)));
        const QPoint at = view->ui->widget->viewport()->mapTo(&window, view->ui->widget->mapFromScene(scene));
        return surface->pixel(at);
    }
    std::array<QRgb, 16> paintedPixels(Fenwix* view)
    {
        std::array<QRgb, 16> out{};
        for (int i = 0; i < 16; ++i) out[i] = painted(view, i);
        return out;
    }
    static graphics::Levels levels(Fenwix* view) { return *view->tessary_plot->imageItem->getLevels(); }
};

}  // namespace

TEST_F(DisplayWindow, TypedWindowKeepsItsGreysOnASliceWithAWiderRange)
{
    Fenwix* view = views[0];
    show(view, slice(false));
    type(view->ui->doubleSpinBox_low, 0.40);
    type(view->ui->doubleSpinBox_up, 0.60);
    ASSERT_EQ(levels(view), (graphics::Levels{600, 900}));   // fractions of the slice's 0 to 1500
    const std::array<QRgb, 16> onFirst = paintedPixels(view);
    // The window spreads 600 to 900 over the greys: below it black, above it white, inside between.
    EXPECT_EQ(onFirst[5], onFirst[0]);
    EXPECT_EQ(onFirst[10], onFirst[15]);
    EXPECT_LT(qGray(onFirst[5]), qGray(onFirst[7]));
    EXPECT_LT(qGray(onFirst[7]), qGray(onFirst[9]));

    show(view, slice(true));
    EXPECT_EQ(levels(view), (graphics::Levels{600, 900}));
    const std::array<QRgb, 16> onSecond = paintedPixels(view);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(onSecond[i], onFirst[i]) << "data value " << 100 * i;
    EXPECT_EQ(onSecond[15], onFirst[15]);   // the clip is as white as 1500 was
    // The boxes still read the window as fractions of the first slice's range, and the bar with them.
    EXPECT_DOUBLE_EQ(view->ui->doubleSpinBox_low->value(), 0.40);
    EXPECT_DOUBLE_EQ(view->ui->doubleSpinBox_up->value(), 0.60);
    EXPECT_EQ(view->colorbar->levels(), (graphics::Range{0.40 * 255, 0.60 * 255}));

    // Moving one box later keeps the reference: 0.50 of the first slice's range is 750.
    type(view->ui->doubleSpinBox_low, 0.50);
    EXPECT_EQ(levels(view), (graphics::Levels{750, 900}));
    show(view, slice(false));
    EXPECT_EQ(levels(view), (graphics::Levels{750, 900}));
}

TEST_F(DisplayWindow, WithoutAUserWindowEachSliceGetsItsOwnLevels)
{
    Fenwix* view = views[0];
    show(view, slice(false));
    EXPECT_EQ(levels(view), (graphics::Levels{0, 1500}));
    show(view, slice(true));
    EXPECT_EQ(levels(view), (graphics::Levels{0, 30000}));
    const std::array<QRgb, 16> own = paintedPixels(view);
    EXPECT_LT(qGray(own[0]), qGray(own[14]));   // 0 to 1400 are dark yet graded
    EXPECT_LT(qGray(own[14]), qGray(own[15]));  // the clip is the brightest

    // The same slice in the other view, which never had a window, paints the same.
    show(views[1], slice(true));
    EXPECT_EQ(paintedPixels(views[1]), own);
}

TEST_F(DisplayWindow, BoxesBackAtTheFullRangeReturnToAutomaticLevels)
{
    Fenwix* view = views[0];
    show(view, slice(false));
    type(view->ui->doubleSpinBox_low, 0.40);
    type(view->ui->doubleSpinBox_up, 0.60);
    show(view, slice(true));
    ASSERT_EQ(levels(view), (graphics::Levels{600, 900}));

    type(view->ui->doubleSpinBox_up, 1.00);
    type(view->ui->doubleSpinBox_low, 0.00);
    EXPECT_EQ(levels(view), (graphics::Levels{0, 30000}));   // the shown slice's own range
    show(view, slice(false));
    EXPECT_EQ(levels(view), (graphics::Levels{0, 1500}));

    // A new window refers to the slice shown when it is typed.
    show(view, slice(true));
    type(view->ui->doubleSpinBox_up, 0.10);
    EXPECT_EQ(levels(view), (graphics::Levels{0, 3000}));
    show(view, slice(false));
    EXPECT_EQ(levels(view), (graphics::Levels{0, 3000}));
}

TEST_F(DisplayWindow, EachViewKeepsItsOwnWindow)
{
    show(views[0], slice(false));
    show(views[1], slice(false));
    type(views[0]->ui->doubleSpinBox_low, 0.40);
    type(views[0]->ui->doubleSpinBox_up, 0.60);
    show(views[0], slice(true));
    show(views[1], slice(true));
    EXPECT_EQ(levels(views[0]), (graphics::Levels{600, 900}));
    EXPECT_EQ(levels(views[1]), (graphics::Levels{0, 30000}));
}

TEST_F(DisplayWindow, WindowTypedIntoAnEmptyViewRefersToTheFirstImageShown)
{
    Fenwix* view = views[0];
    type(view->ui->doubleSpinBox_low, 0.40);
    type(view->ui->doubleSpinBox_up, 0.60);
    EXPECT_EQ(levels(view), (graphics::Levels{0.40 * 255, 0.60 * 255}));   // no image: the display scale
    show(view, slice(false));
    EXPECT_EQ(levels(view), (graphics::Levels{600, 900}));
    show(view, slice(true));
    EXPECT_EQ(levels(view), (graphics::Levels{600, 900}));
}
