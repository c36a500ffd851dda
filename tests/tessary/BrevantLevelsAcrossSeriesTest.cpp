// A display window typed into a view's level boxes, through the real window and real image files: it
// holds in data values across the images of a series, and a new series of unlike values (8-bit
// pictures after 16-bit slices) is shown through the boxes' fractions of its own range, not black.
#include "BrevantLoadingFixture.h"

#include "views/Fenwix.h"
#include "views/Vintrel.h"
#include "graphics/plot/ImageItem.h"
#include "host/plot/TessaryPlot.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

namespace {

// A 4 x 6 ramp from `first` in steps of `step`, written as a 16-bit or an 8-bit PNG.
QString writeRamp(const QString& path, int first, int step, bool sixteenBits)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(6, 4, sixteenBits ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const int value = first + step * (y * 6 + x);
            if (sixteenBits) reinterpret_cast<quint16*>(image.scanLine(y))[x] = static_cast<quint16>(value);
            else image.scanLine(y)[x] = static_cast<uchar>(value);
        }
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

void type(QDoubleSpinBox* box, double value)
{
    box->selectAll();
    QTest::keyClicks(box, box->locale().toString(value, 'f', 2));
    QTest::keyClick(box, Qt::Key_Return);
}

}  // namespace

class LevelsAcrossSeries : public loadingtest::WindowInHome {
protected:
    tessary::Fenwix& view() { return *window->widget_labeler_a; }
    graphics::Levels levels() { return *view().tessary_plot->imageItem->getLevels(); }
    void load(const QStringList& paths)
    {
        ASSERT_TRUE(window->_prepare_and_load_file_lists(paths));
        waitForFirstSet();
        finishBackgroundLoad();
    }
};

TEST_F(LevelsAcrossSeries, AWindowHoldsAcrossASeriesAndAnUnlikeSeriesStartsFromTheFractions)
{
    window->show();
    load({writeRamp(path("ct/slice_1.png"), 1000, 80, true), writeRamp(path("ct/slice_2.png"), 1400, 80, true)});
    type(view().ui->doubleSpinBox_low, 0.40);
    type(view().ui->doubleSpinBox_up, 0.60);
    const graphics::Levels window16 = levels();
    EXPECT_GT(window16.low, 1000.0);
    EXPECT_LT(window16.high, 1000.0 + 80 * 23);

    QTest::mouseClick(panel().pushButton_next, Qt::LeftButton);
    ASSERT_EQ(window->series().currentIndex(), 1);
    EXPECT_EQ(levels(), window16);   // the next slice, in the same data values

    // 8-bit pictures, 0 to 230: the 16-bit window would show every pixel black.
    load({writeRamp(path("photos/a.png"), 0, 10, false), writeRamp(path("photos/b.png"), 5, 10, false)});
    const graphics::Levels window8 = levels();
    EXPECT_NEAR(window8.low, 0.40 * 230, 1e-6);
    EXPECT_NEAR(window8.high, 0.60 * 230, 1e-6);
    EXPECT_EQ(view().ui->doubleSpinBox_low->value(), 0.40);
    EXPECT_EQ(view().ui->doubleSpinBox_up->value(), 0.60);
    // And from there on the window holds in these values.
    QTest::mouseClick(panel().pushButton_next, Qt::LeftButton);
    ASSERT_EQ(window->series().currentIndex(), 1);
    EXPECT_EQ(levels(), window8);

    // Another series of like values keeps the window as it is.
    load({writeRamp(path("more/c.png"), 10, 10, false)});
    EXPECT_EQ(levels(), window8);
}
