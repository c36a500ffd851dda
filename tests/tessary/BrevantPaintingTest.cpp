// What the plots report while the user works: cursor texts, tool size and angle, and painted maps
// stored, mirrored into the other views and counted.
#include "BrevantDisplayFixture.h"

#include "window/BrevantLabelCounts.h"
#include "graphics/plot/ImageItem.h"

#include <QGraphicsView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <opencv2/core.hpp>

#include <random>

class Painting : public LabelingWindow {
protected:
    void SetUp() override
    {
        LabelingWindow::SetUp();
        showAllViews();
    }
    void loadOne(std::int64_t h = 40, std::int64_t width = 50)
    {
        addSet(image(h, width), image(h, width, 9));
        showFirst();
    }
    QString recountText(const core::NdArray& m) { return tessary::labelPercentText(tessary::countLabels(m)); }
    // The brush of `size`, and view A's viewport to stroke in.
    QWidget* brushInViewA(int size)
    {
        w().toolbox_form->toolButton_brush->click();
        w().toolbox_form->spinBox_size->setValue(size);
        QGraphicsView* view = plot('A')->scene()->views().value(0);
        return view ? view->viewport() : nullptr;
    }
    // Where the centre of image pixel (x, y) is on view A's viewport.
    QPoint inViewA(double x, double y)
    {
        const QGraphicsView* view = plot('A')->scene()->views().value(0);
        return view->mapFromScene(plot('A')->imageItem->mapToScene(QPointF(x + 0.5, y + 0.5)));
    }
};

TEST_F(Painting, AnEditIsStoredAndMirroredIntoTheSameBufferRepaintingOnlyItsRectangle)
{
    loadOne();
    const void* buffer = map(0).data();
    std::vector<std::unique_ptr<QSignalSpy>> replaced;
    for (char v : {'B', 'C', 'D'})
        replaced.push_back(std::make_unique<QSignalSpy>(plot(v)->labelItem, &graphics::ImageItem::sigImageChanged));

    paint('A', QRect(10, 10, 5, 4), 1);
    paint('A', QRect(0, 0, 2, 2), 2);
    EXPECT_EQ(map(0).data(), buffer);                                // stored without a copy
    for (char v : {'B', 'C', 'D'}) EXPECT_EQ(plot(v)->labelImageData()->data(), buffer) << v;
    for (const auto& spy : replaced) EXPECT_EQ(spy->count(), 0);     // no whole-overlay replacement
    EXPECT_EQ(plot('B')->undoDepth(), 2u);                           // the mirrors hold the edits
    EXPECT_EQ(percentText(), QStringLiteral("Label 1: 1.00% | Label 2: 0.20%"));
}

TEST_F(Painting, PercentagesFollowEditsExactlyAsARecount)
{
    loadOne(64, 64);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pos(-4, 60), size(1, 12), value(0, 3);
    for (int k = 0; k < 60; ++k) {
        // Several overlapping rectangles in one edit, each captured before it is written, as a
        // stroke's pieces are.
        core::NdArray label = *plot('C')->labelImageData();
        std::vector<host::LabelPatch> patches;
        for (int piece = 0; piece < 3; ++piece) {
            const QRect r = QRect(pos(random), pos(random), size(random), size(random)).intersected(QRect(0, 0, 64, 64));
            if (r.isEmpty()) continue;
            patches.push_back(host::capturePatch(label, r));
            label.asMat()(cv::Rect(r.x(), r.y(), r.width(), r.height())).setTo(value(random));
        }
        // A stroke of this one stamp: its end shows its counts.
        Q_EMIT plot('C')->sigLabelImageChanged(label, true, 1,
                                              host::LabelEdit(host::LabelEdit::newStep(), host::LabelEdit::Kind::Edit, patches));
        Q_EMIT plot('C')->sigStrokeEnded();
        ASSERT_EQ(percentText().toStdString(), recountText(map(0)).toStdString()) << k;
    }
    // The plot's own edits and its undo.
    plot('A')->setCurrentColorIndex(1);
    plot('A')->applyDistanceFilter(0);
    EXPECT_EQ(percentText(), recountText(map(0)));
    // A mirror holds every edit in its history: taking them all back leaves nothing.
    while (plot('A')->undo()) ASSERT_EQ(percentText(), recountText(map(0)));
    EXPECT_EQ(percentText(), QStringLiteral("Label 1: 0.00% | Label 2: 0.00%"));
}

TEST_F(Painting, EditsThatDoNotBelongAreNotStored)
{
    loadOne(8, 8);
    core::LogCapture log;
    const core::NdArray small(core::DType::UInt8, {4, 4});
    const QString before = percentText();
    Q_EMIT plot('A')->sigLabelImageChanged(small, false, 1, host::LabelEdit());
    EXPECT_EQ(log.count(QStringLiteral("Tessary: An edit of a label map that no image holds was not stored.")), 1);
    EXPECT_EQ(percentText(), before);

    // A map of another image, still shown by a view that was hidden while the user moved on.
    addSet(image(8, 8, 1));
    const core::NdArray& first = map(0);
    w().label_panel_form->spinBox_current_idx->setRange(1, 2);
    w().label_panel_form->spinBox_current_idx->setValue(2);
    core::NdArray stale = first;
    stale.at<std::uint8_t>({0, 0}) = 1;
    Q_EMIT plot('D')->sigLabelImageChanged(stale, false, 1, host::LabelEdit());
    EXPECT_FALSE(map(1).sharesBufferWith(first));
    EXPECT_EQ(cv::countNonZero(map(1).asMat()), 0);

    // A map of no loaded image (a series since replaced) takes the place of no map either.
    core::NdArray foreign = zeros(8, 8);
    foreign.asMat().setTo(2);
    const void* before1 = map(1).data();
    Q_EMIT plot('B')->sigLabelImageChanged(foreign, false, 2, host::LabelEdit());
    EXPECT_EQ(map(1).data(), before1);
    EXPECT_EQ(cv::countNonZero(map(1).asMat()), 0);

    // A letter of no view: stored and counted, no view called.
    core::NdArray mine = map(1);
    mine.at<std::uint8_t>({1, 1}) = 1;
    Q_EMIT plot('A')->sigLabelImageChanged(mine, false, 1, host::LabelEdit());
    w().onLabelImageChanged(mine, false, 1, host::LabelEdit(), QStringLiteral("E"));
    EXPECT_EQ(percentText(), QStringLiteral("Label 1: 1.56% | Label 2: 0.00%"));
}

TEST_F(Painting, CursorTextsAndPixelValues)
{
    addSet(image(100, 200));
    core::NdArray rgb(core::DType::UInt8, {30, 30, 3});
    rgb.at<std::uint8_t>({20, 10, 0}) = 10;
    rgb.at<std::uint8_t>({20, 10, 1}) = 20;
    rgb.at<std::uint8_t>({20, 10, 2}) = 30;
    core::NdArray floats(core::DType::Float32, {5, 5});
    floats.at<float>({1, 2}) = 0.1f;
    recordtest::editRecord(w(), 0, [&](tessary::ImageRecord& record) { record.ref2 = floats; });
    showFirst();
    plot('B')->imageData = rgb;   // the view shows colour images as grey; the plot may hold colour

    const struct {
        char letter;
        QPointF pos;
        QString where, value;
    } cases[] = {
        {'A', QPointF(-0.5, 3.7), "0x, 3y", QStringLiteral("index: %1").arg(3 * 200 % 256)},
        {'A', QPointF(200, 5), "x , y ", "index: "},
        {'B', QPointF(10.9, 20.2), "10x, 20y", "index: 10, 20, 30"},
        {'C', QPointF(2, 1), "2x, 1y", "index: 0.1"},
    };
    for (const auto& c : cases) {
        w().onMousePosChanged(c.pos, QString(QChar(c.letter)));
        EXPECT_EQ(w().status_mouse_pos->text().toStdString(), c.where.toStdString()) << c.letter;
        EXPECT_EQ(w().status_pixel_value_pos->text().toStdString(), c.value.toStdString()) << c.letter;
    }
    w().status_mouse_pos->setText(QStringLiteral("kept"));
    w().onMousePosChanged(QPointF(1, 1), QStringLiteral("E"));
    EXPECT_EQ(w().status_mouse_pos->text(), QStringLiteral("kept"));
}

TEST_F(Painting, ToolSizeAndAngleFromAPlotReachTheToolboxAndTheOtherViews)
{
    QSignalSpy toolboxHandler(w().toolbox_form->spinBox_size, &QSpinBox::valueChanged);
    plot('B')->setCursorSize(7);
    w().onToolSizeChangedFromPlot(40, QStringLiteral("B"));
    EXPECT_EQ(w().toolbox_form->spinBox_size->value(), 40);
    EXPECT_EQ(toolboxHandler.count(), 0);
    EXPECT_EQ(plot('B')->cursorSize(), 7);                           // the source is not called
    for (char v : {'A', 'C', 'D'}) EXPECT_EQ(plot(v)->cursorSize(), 40) << v;

    // A size beyond the toolbox's range comes into it: every view paints with the size it shows.
    w().onToolSizeChangedFromPlot(600, QStringLiteral("A"));
    EXPECT_EQ(w().toolbox_form->spinBox_size->value(), 500);
    for (char v : {'A', 'B', 'C', 'D'}) EXPECT_EQ(plot(v)->cursorSize(), 500) << v;

    w().onToolAngleChangedFromPlot(35, QStringLiteral("D"));
    EXPECT_EQ(w().toolbox_form->spinBox_angle->value(), 35);
    for (char v : {'A', 'B', 'C'}) EXPECT_EQ(plot(v)->toolAngle(), 35) << v;
}

TEST_F(Painting, AMouseStrokeInAViewReachesTheMapTheMirrorsAndTheCounts)
{
    loadOne(64, 64);
    QWidget* viewport = brushInViewA(5);
    ASSERT_NE(viewport, nullptr);
    QSignalSpy replaced(plot('B')->labelItem, &graphics::ImageItem::sigImageChanged);

    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, inViewA(20, 20));
    QTest::mouseMove(viewport, inViewA(40, 30));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, inViewA(40, 30));

    EXPECT_GT(cv::countNonZero(map(0).asMat()), 40);
    EXPECT_EQ(plot('B')->labelImageData()->data(), map(0).data());
    EXPECT_EQ(replaced.count(), 0);
    EXPECT_EQ(percentText(), recountText(map(0)));
}

TEST_F(Painting, DuringAStrokeThePercentagesChangeAtMostOncePerFrameAndItsEndShowsItsCounts)
{
    loadOne(64, 64);
    QWidget* viewport = brushInViewA(3);
    ASSERT_NE(viewport, nullptr);

    // The first stamp shows at once; the stamps that follow in the same frame (the event loop does
    // not turn between these moves) wait for its end.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, inViewA(5, 5));
    const QString first = percentText();
    EXPECT_EQ(first, recountText(map(0)));
    for (int k = 6; k < 30; ++k) {
        QTest::mouseMove(viewport, inViewA(k, k));
        ASSERT_EQ(percentText(), first) << k;
    }
    ASSERT_NE(recountText(map(0)), first);   // the stamps did change the counts

    // The frame's end shows the latest counts while the stroke goes on, and the stroke's end its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return percentText() == recountText(map(0)); }));
    for (int k = 30; k < 50; ++k) QTest::mouseMove(viewport, inViewA(k, 30));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, inViewA(49, 30));
    EXPECT_EQ(percentText(), recountText(map(0)));
}
