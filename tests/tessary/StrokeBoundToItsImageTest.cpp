// A stroke belongs to the image it started on: whatever the user does while the mouse button is
// held (steps to an image still being read, loads another series, closes the window), the stroke
// ends there, clean-up included, and only then is saved, whole, into its own image's file; no other
// image changes. The strokes here close a ring whose hole the clean-up fills, so a file written
// before the stroke ended would lack it.
#include "BrevantLoadingFixture.h"

#include "panels/Jintor.h"
#include "views/Fenwix.h"
#include "host/plot/TessaryPlot.h"

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QSemaphore>
#include <QTest>

#include <opencv2/core.hpp>

#include <map>
#include <memory>

using loadingtest::filledMap;
using loadingtest::writeImage;
using loadingtest::writeTiffMap;

namespace {

constexpr int kWidth = 12, kHeight = 8;

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class StrokeBoundToItsImage : public loadingtest::WindowInHome {
protected:
    void SetUp() override
    {
        WindowInHome::SetUp();
        prepareWindow();
    }
    // A fresh window, set up, shown, painting label 1 with a brush of one pixel that fills the holes
    // it closes, autosave on.
    void newWindow()
    {
        window = std::make_unique<tessary::BrevantClass>(nullptr, nullptr);
        for (int turn = 0; turn < 20 && window->current_step < 7; ++turn) QCoreApplication::processEvents();
        prepareWindow();
    }
    void prepareWindow()
    {
        window->toolbox_form->toolButton_brush->click();
        window->toolbox_form->spinBox_size->setValue(1);
        window->toolbox_form->spinBox_filt->setValue(0);
        window->toolbox_form->spinBox_hole->setValue(4);
        panel().checkBox_autosave->setChecked(true);
        window->resize(1000, 800);
        window->show();
    }
    void TearDown() override
    {
        gate_->release(1000);   // a read still held would keep the window's destruction waiting
        WindowInHome::TearDown();
    }

    // `count` images, each with an empty label-map file, loaded with a budget no set fits in; a read
    // of image 5 (img4) given back waits for the test to let it go.
    void loadGatedSeries(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("series/img%1").arg(i);
            writeImage(path(name + ".png"), kWidth, kHeight, 10 * i);
            writeTiffMap(path(name + "_lmp.tiff"), filledMap(kHeight, kWidth, 0));
        }
        window->series().decodedSets().setBudgetBytes(1);
        ASSERT_TRUE(window->_prepare_and_load_file_lists({path("series")}));
        finishBackgroundLoad();
        tessary::ImageSetReaders readers = *window->series().setReaders();
        // Only the image the test holds back waits; every other read goes through.
        readers.readImage = [gate = gate_, read = readers.readImage](const QString& file) {
            if (file.endsWith(QStringLiteral("/img4.png"))) gate->acquire();
            return read(file);
        };
        window->series().setSetReaders(readers);
        for (int i = 0; i < count; ++i) files_[i] = bytesOf(mapFile(i));
    }

    QString mapFile(int i) const { return path(QStringLiteral("series/img%1_lmp.tiff").arg(i)); }
    host::TessaryPlot* plotA() const { return window->widget_labeler_a->tessary_plot; }
    QGraphicsView* canvas() const { return plotA()->scene()->views().value(0); }
    QPoint at(int x, int y) const
    {
        return canvas()->mapFromScene(plotA()->imageItem->mapToScene(QPointF(x + 0.5, y + 0.5)));
    }
    void press(int x, int y) { QTest::mousePress(canvas()->viewport(), Qt::LeftButton, Qt::NoModifier, at(x, y)); }
    void moveHeld(int x, int y)
    {
        // QTest::mouseMove carries no buttons: the event is sent with the left button held.
        QMouseEvent move(QEvent::MouseMove, at(x, y), canvas()->viewport()->mapToGlobal(at(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas()->viewport(), &move);
    }
    void release(int x, int y) { QTest::mouseRelease(canvas()->viewport(), Qt::LeftButton, Qt::NoModifier, at(x, y)); }
    // A stroke, still held, around pixel (x, y): the pixel is a hole until the stroke's clean-up.
    void ringAround(int x, int y)
    {
        press(x - 1, y - 1);
        for (const QPoint corner : {QPoint(x + 1, y - 1), QPoint(x + 1, y + 1), QPoint(x - 1, y + 1), QPoint(x - 1, y - 1)})
            moveHeld(corner.x(), corner.y());
    }
    // The map once the ring around (x, y) has ended: a 3 x 3 block of label 1.
    static core::NdArray endedRingAround(int x, int y)
    {
        core::NdArray map = filledMap(kHeight, kWidth, 0);
        for (int row = y - 1; row <= y + 1; ++row)
            for (int column = x - 1; column <= x + 1; ++column) map.at<std::uint8_t>({row, column}) = 1;
        return map;
    }
    // A navigation key as the user gives it: released over the view's canvas, which has the focus.
    void key(Qt::Key k)
    {
        canvas()->setFocus();
        QTest::keyRelease(window.get(), k);
    }

    // The label map of image `i` as its file holds it.
    core::NdArray mapOnDisk(int i) const
    {
        const host::LabelMapRead read = host::FileIO::read_label_map(mapFile(i));
        return read.maps ? read.maps->at(0).second : core::NdArray();
    }

    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>(0);
    std::map<int, QByteArray> files_;   // each image's label-map file as it was written
};

TEST_F(StrokeBoundToItsImage, AStrokeHeldAcrossNextIsSavedWholeOnItsOwnImage)
{
    loadGatedSeries(6);
    // Image 4 is shown once read; image 5, read ahead, is held back.
    panel().spinBox_current_idx->setValue(4);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000 && !(plotA()->imageData && plotA()->imageData->value({0, 0}) == 30.0))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ASSERT_EQ(plotA()->imageData->value({0, 0}), 30.0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->series().records()[4].pixels_released);   // the next image is still being read

    ringAround(2, 2);
    ASSERT_TRUE(plotA()->strokeActive());
    ASSERT_EQ(plotA()->labelImageData()->value({2, 2}), 0);
    key(Qt::Key_Right);
    EXPECT_EQ(window->series().currentIndex(), 4);
    EXPECT_EQ(status(), "Loading image 5 ...");
    EXPECT_FALSE(plotA()->strokeActive());
    moveHeld(9, 2);       // the button is still held over the image left behind
    release(9, 2);

    // Image 4's file holds the whole stroke, its hole filled, and its map nothing the file does not.
    const core::NdArray onDisk = mapOnDisk(3);
    ASSERT_NE(onDisk.size(), 0);
    EXPECT_TRUE(onDisk.equals(endedRingAround(2, 2)));
    EXPECT_TRUE(window->series().records()[3].mask.at(0).second.equals(onDisk));
    EXPECT_FALSE(window->series().hasUnsavedChanges(3));

    // The image moved to is shown once read, untouched; no other file changed.
    gate_->release(1000);
    finishSetReads();
    EXPECT_EQ(plotA()->imageData->value({0, 0}), 40.0);
    EXPECT_EQ(cv::countNonZero(plotA()->labelImageData()->asMat()), 0);
    for (int i : {0, 1, 2, 4, 5}) EXPECT_EQ(bytesOf(mapFile(i)), files_[i]) << i;
    EXPECT_TRUE(window->series().imagesWithUnsavedChanges().empty());
}

TEST_F(StrokeBoundToItsImage, AStrokeHeldAcrossALoadOrACloseEndsOnItsImageFirst)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"another series loaded",
         [this] {
             const QString other = writeImage(path("other/one.png"), kWidth, kHeight, 99);
             ASSERT_TRUE(window->_prepare_and_load_file_lists({other}));
         }},
        {"the window closed", [this] { window->close(); }},
        {"the window destroyed by its host",
         [this] {
             gate_->release(1000);   // the reads ahead end rather than keep the destruction waiting
             window.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window) newWindow();
        loadGatedSeries(3);
        ringAround(3, 3);
        c.leave();
        const core::NdArray onDisk = mapOnDisk(0);
        ASSERT_NE(onDisk.size(), 0);
        EXPECT_TRUE(onDisk.equals(endedRingAround(3, 3)));
        for (int i = 1; i < 3; ++i) EXPECT_EQ(bytesOf(mapFile(i)), files_[i]) << i;
        gate_->release(1000);
        window.reset();
    }
}
