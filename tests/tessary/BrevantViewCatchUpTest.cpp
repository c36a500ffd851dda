// Views that were hidden while the user moved on: shown again they show the current image, and no
// view edits a map other than the current image's selected map. The distance filter runs once, on
// that map. A series loaded before the views exist is shown when they do.
#include "BrevantDisplayFixture.h"

#include "window/BrevantViews.h"
#include "support/TestSupport.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockLabel.h"

#include <QCheckBox>
#include <QGraphicsView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <opencv2/core.hpp>

class ViewCatchUp : public LabelingWindow {
protected:
    void SetUp() override
    {
        LabelingWindow::SetUp();
        showAllViews();
        w().label_panel_form->checkBox_autosave->setChecked(false);
        w().toolbox_form->spinBox_filt->setValue(0);
        w().toolbox_form->spinBox_hole->setValue(0);
    }
    // Two image sets whose references differ from each other.
    void loadTwo()
    {
        addSet(image(40, 40), image(40, 40, 100));
        addSet(image(40, 40, 1), image(40, 40, 101));
        showFirst();
    }
    void next()
    {
        // Edits made here are not about saving: leaving the image drops them from the question.
        testsupport::ScriptedPrompts prompts;
        core::ScopedPrompts scoped(prompts);
        prompts.answers.push_back(int(QMessageBox::Discard));
        w().label_panel_form->pushButton_next->click();
        QCoreApplication::processEvents();
        ASSERT_EQ(spin(), 2);
    }
    // A brush stroke of real mouse events on the view of `letter`, along image row `row`.
    void brushStroke(char letter, int row)
    {
        host::TessaryPlot* p = plot(letter);
        QGraphicsView* view = p->scene()->views().value(0);
        ASSERT_NE(view, nullptr);
        auto at = [&](double x) { return view->mapFromScene(p->imageItem->mapToScene(QPointF(x + 0.5, row + 0.5))); };
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(5));
        QTest::mouseMove(view->viewport(), at(15));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(15));
    }
    static bool same(const std::optional<core::NdArray>& a, const core::NdArray& b)
    {
        return a && a->sharesBufferWith(b) && a->data() == b.data();
    }
    static void clickTitle(graphics::Dock* dock)
    {
        QTest::mouseClick(dock->label, Qt::LeftButton, Qt::NoModifier, dock->label->rect().center());
        QCoreApplication::processEvents();
    }
};

TEST_F(ViewCatchUp, ATabbedAwayViewShownAgainShowsTheCurrentImageAndPaintsIntoItsMap)
{
    // Reference 1 stacked onto the image view as a tab, and shown.
    w().dock_area->moveDock(w().dock_b, QStringLiteral("above"), w().dock_a);
    QCoreApplication::processEvents();
    loadTwo();
    ASSERT_TRUE(w().widget_labeler_b->isVisible());
    ASSERT_TRUE(same(w().widget_labeler_b->_shown_image, *w().series().records()[0].ref1));

    clickTitle(w().dock_a);   // the image tab in front: reference 1 hidden
    ASSERT_FALSE(w().widget_labeler_b->isVisible());
    w().toolbox_form->toolButton_brush->click();
    w().toolbox_form->spinBox_size->setValue(3);
    next();

    clickTitle(w().dock_b);   // reference 1 in front again
    ASSERT_TRUE(w().widget_labeler_b->isVisible());
    EXPECT_TRUE(same(w().widget_labeler_b->_shown_image, *w().series().records()[1].ref1));
    EXPECT_TRUE(same(plot('B')->labelImageData(), map(1)));

    brushStroke('B', 20);
    EXPECT_GT(cv::countNonZero(map(1).asMat()), 0);
    EXPECT_EQ(cv::countNonZero(map(0).asMat()), 0);
}

TEST_F(ViewCatchUp, AViewShowingAnotherImagesMapRefusesToEditItAndCatchesUp)
{
    loadTwo();
    next();
    w().toolbox_form->toolButton_brush->click();
    // View C still shows the first image's map, as a view left behind would.
    plot('C')->setLabelImageData(map(0));
    core::LogCapture log;
    brushStroke('C', 20);
    EXPECT_EQ(cv::countNonZero(map(0).asMat()), 0);
    EXPECT_EQ(cv::countNonZero(map(1).asMat()), 0);
    EXPECT_EQ(log.count(QStringLiteral("Tessary: View C showed a label map that is not the current image's; edit refused.")), 1);

    QCoreApplication::processEvents();   // the view catches up right after the refused stroke
    ASSERT_TRUE(same(plot('C')->labelImageData(), map(1)));
    brushStroke('C', 20);
    EXPECT_GT(cv::countNonZero(map(1).asMat()), 0);
    EXPECT_EQ(cv::countNonZero(map(0).asMat()), 0);
}

TEST_F(ViewCatchUp, TheDistanceFilterRunsOnceOnTheCurrentImagesMap)
{
    loadTwo();
    // A big region and a far speck of label 1 in both images' maps.
    for (std::size_t i : {0u, 1u}) {
        map(i).asMat()(cv::Rect(2, 2, 10, 10)).setTo(1);
        map(i).at<std::uint8_t>({35, 35}) = 1;
    }
    next();
    plot('D')->setLabelImageData(map(0));   // a view left showing the first image's map
    std::vector<int> edits(4, 0);
    for (char v : {'A', 'B', 'C', 'D'})
        QObject::connect(plot(v), &host::TessaryPlot::sigLabelImageChanged, plot(v), [&edits, v] { ++edits[v - 'A']; });

    w().toolbox_form->spinBox_dist_filt->setValue(4);
    w().onToolDistanceFilterApply();
    EXPECT_EQ(map(1).value({35, 35}), 0);
    EXPECT_EQ(map(1).value({5, 5}), 1);
    EXPECT_EQ(map(0).value({35, 35}), 1);   // the image the user left is not touched
    EXPECT_EQ(edits, (std::vector<int>{1, 0, 0, 0}));
    for (char v : {'A', 'B', 'C', 'D'}) EXPECT_EQ(plot(v)->distanceFilterThreshold(), 4) << v;
}

TEST(ViewsLater, ASeriesLoadedBeforeTheViewsExistIsShownWhenTheyDo)
{
    tessary::BrevantClass w(nullptr, nullptr);
    for (int i = 0; i < 20 && w.current_step < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(w.current_step, 5);   // panels and toolbox built, no views yet
    core::NdArray img(core::DType::UInt8, {12, 16});
    img.at<std::uint8_t>({3, 4}) = 200;
    ASSERT_TRUE(w._load_preloaded_images({img}, {QStringLiteral("ws.first")}));
    for (int i = 0; i < 20 && w.current_step < 7; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(w.current_step, 7);
    const std::optional<core::NdArray>& shown = w.widget_labeler_a->tessary_plot->imageData;
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->value({3, 4}), 200);
    ASSERT_TRUE(w.widget_labeler_a->tessary_plot->labelImageData().has_value());
    EXPECT_TRUE(w.widget_labeler_a->tessary_plot->labelImageData()->sharesBufferWith(*w.series().records()[0].mask.find(QStringLiteral("Default"))));
}
