// Previous and next with autosave, the index box and file list, and the rebuild after a load.
#include "BrevantDisplayFixture.h"

#include "host/fileio/FileIO.h"
#include "support/TestSupport.h"

#include <QMessageBox>
#include <QSpinBox>
#include <QGraphicsView>
#include <QTest>

#include "host/plot/TessaryPlot.h"
#include "panels/Jintor.h"
#include "panels/Quillet.h"

#include <QDir>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

// Five images with no label maps of their own, shown from the first, with the temporary folder as
// the save folder. File names and the index box count from 1, while records() and map() count from
// 0, so saved(2) belongs to map(1).
class Navigation : public LabelingWindow {
protected:
    void SetUp() override
    {
        LabelingWindow::SetUp();
        ASSERT_TRUE(dir.isValid());
        for (int i = 1; i <= 5; ++i) addSet(image(6, 7, i), std::nullopt, dir.filePath(QStringLiteral("img%1.png").arg(i)));
        w().series().setSaveFolder(dir.path());
        showFirst();
    }
    void setAutosave(bool on) { w().label_panel_form->checkBox_autosave->setChecked(on); }
    QString saved(int i) const { return dir.filePath(QStringLiteral("img%1_lmp.tiff").arg(i)); }
    // Matches label-map files of any extension, so an unexpected format would show up too. QDir
    // sorts by name, which is the order the expected lists use.
    QStringList savedFiles() const { return QDir(dir.path()).entryList({QStringLiteral("*_lmp.*")}, QDir::Files); }

    QTemporaryDir dir;
};

TEST_F(Navigation, AutosaveWritesTheImageBeingLeftAndStopsAtTheEnds)
{
    setAutosave(true);
    w().onPrevImage();                                  // at 1, unchanged: nothing written, stays
    EXPECT_EQ(spin(), 1);
    EXPECT_TRUE(savedFiles().isEmpty());
    paint('A', QRect(0, 0, 1, 1), 1);
    w().onPrevImage();                                  // at 1, changed: saved, stays
    EXPECT_EQ(spin(), 1);
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("img1_lmp.tiff")});

    w().onNextImage();
    EXPECT_EQ(spin(), 2);
    paint('A', QRect(1, 2, 3, 2), 2);                   // painted on image 2
    w().onNextImage();
    EXPECT_EQ(spin(), 3);
    // Read back from disk, to show that the file holds the map of the image being left and not of
    // the one arrived at.
    const host::LabelMapRead read = host::FileIO::read_label_map(saved(2));
    ASSERT_TRUE(read.maps);
    const core::NdArray* stored = read.maps->find(QStringLiteral("Default"));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->equals(map(1)));
    // The painted rectangle is 3 wide and 2 high, hence 6 pixels.
    EXPECT_EQ(cv::countNonZero(stored->asMat()), 6);
    EXPECT_EQ(cv::countNonZero(map(2).asMat()), 0);     // image 3 untouched

    // Setting the box leaves image 3 by the same rules as the buttons; it is unchanged, so no file
    // appears.
    w().label_panel_form->spinBox_current_idx->setValue(5);
    paint('A', QRect(0, 0, 2, 1), 3);
    w().onNextImage();                                  // at 5: saved, stays
    EXPECT_EQ(spin(), 5);
    // Images 3 and 4 were only passed: they get no file.
    EXPECT_EQ(savedFiles(), (QStringList{QStringLiteral("img1_lmp.tiff"), QStringLiteral("img2_lmp.tiff"),
                                         QStringLiteral("img5_lmp.tiff")}));
}

TEST_F(Navigation, WithoutAutosaveNothingIsWritten)
{
    // No image is painted here, so no question comes up either. A changed image with autosave off
    // prompts instead, as the typed index test shows.
    setAutosave(false);
    w().onNextImage();
    w().onNextImage();
    w().onPrevImage();
    EXPECT_EQ(spin(), 2);
    EXPECT_TRUE(savedFiles().isEmpty());
}

TEST_F(Navigation, AFailedAutosaveKeepsTheImageAndSaysWhy)
{
    setAutosave(true);
    // Autosave stays on while its target is gone, so the save needed for leaving the painted image
    // must fail.
    w().series().setSaveFolder(std::nullopt);                             // nowhere to save
    paint('A', QRect(0, 0, 2, 2), 1);
    w().onNextImage();
    // The move is given up when the save fails; going on would leave the unsaved painting behind.
    EXPECT_EQ(spin(), 1);
    EXPECT_TRUE(w().statusbar->currentMessage().startsWith(QStringLiteral("Autosave failed")));
    EXPECT_EQ(cv::countNonZero(map(0).asMat()), 4);     // the painting is still there
}

TEST_F(Navigation, NextWithNothingLoadedSaysSoAndSavesNothing)
{
    w().series().clear();
    // Switched on so that an attempt to save from the empty series would not go unnoticed.
    setAutosave(true);
    w().onNextImage();
    EXPECT_EQ(w().statusbar->currentMessage(), QStringLiteral("No images loaded."));
    EXPECT_TRUE(savedFiles().isEmpty());
}

TEST_F(Navigation, FileListAndIndexBoxSaveOnlyAChangedImage)
{
    setAutosave(true);
    // The list counts from 0 and the box from 1, so entry 2 is image 3.
    w().label_panel_form->comboBox_current_fn->setCurrentIndex(2);
    EXPECT_EQ(spin(), 3);
    EXPECT_TRUE(plot('A')->imageData->equals(w().series().records()[2].img));
    EXPECT_EQ(w().label_panel_form->comboBox_current_fn->toolTip(), dir.filePath(QStringLiteral("img3.png")));
    EXPECT_TRUE(savedFiles().isEmpty());

    auto& combo = *w().label_panel_form->comboBox_current_fn;
    ASSERT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.itemText(4), QStringLiteral("img5.png"));
    EXPECT_EQ(w().label_panel_form->spinBox_total->value(), 5);

    // A change is saved before either box leaves the image.
    paint('A', QRect(0, 0, 1, 1), 1);
    // Image 3 is the one being left, so its file appears, not that of image 1, which the list now
    // points to.
    combo.setCurrentIndex(0);
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("img3_lmp.tiff")});
    paint('A', QRect(0, 0, 1, 1), 1);
    w().label_panel_form->spinBox_current_idx->setValue(4);
    EXPECT_EQ(savedFiles(), (QStringList{QStringLiteral("img1_lmp.tiff"), QStringLiteral("img3_lmp.tiff")}));
    EXPECT_EQ(spin(), 4);
}

TEST_F(Navigation, ATypedIndexMovesOnceTheNumberIsComplete)
{
    // Twelve images are needed so that the first digit typed, "1", is itself a valid index and
    // could trigger a move too early.
    for (int i = 6; i <= 12; ++i) addSet(image(6, 7, i), std::nullopt, dir.filePath(QStringLiteral("img%1.png").arg(i)));
    showFirst();
    QSpinBox* box = w().label_panel_form->spinBox_current_idx;
    box->setValue(3);
    testsupport::ScriptedPrompts prompts;
    // While this is in scope, questions go to the scripted prompts, which record each call and
    // return the queued answers, so no dialog waits for a user.
    core::ScopedPrompts scoped{prompts};
    setAutosave(false);
    // With autosave off, leaving a changed image asks first. A move at the first digit would
    // therefore show up as a recorded call.
    paint('A', QRect(0, 0, 1, 1), 1);
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("12"));
    EXPECT_TRUE(prompts.calls.empty());                 // no question, no move at the first digit
    EXPECT_TRUE(plot('A')->imageData->equals(w().series().records()[2].img));
    // Queued only now, for the single question that Return should raise on leaving image 3.
    prompts.answers.push_back(int(QMessageBox::Save));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(spin(), 12);
    EXPECT_TRUE(plot('A')->imageData->equals(w().series().records()[11].img));
    // Choosing Save writes the map of the image being left even though autosave is off.
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("img3_lmp.tiff")});
}

TEST_F(Navigation, ADeferredDisplayOfAnImageNoLongerCurrentIsDropped)
{
    w()._sync_image_navigation_ui(0);                   // shows 1 now and schedules it again
    w().label_panel_form->spinBox_current_idx->setValue(4);
    // Runs the display scheduled for image 1, by which time image 4 is current.
    QCoreApplication::processEvents();
    EXPECT_TRUE(plot('A')->imageData->equals(w().series().records()[3].img));
    // Compares buffers rather than contents: the maps are all still zero, so equal pixels would
    // not tell which image's map is on show.
    EXPECT_EQ(plot('A')->labelImageData()->data(), map(3).data());
}

TEST_F(Navigation, LoadEndRebuildsAtTheCurrentImageOrTheFirst)
{
    w().label_panel_form->spinBox_current_idx->setValue(2);
    // Called directly in place of a real loader finishing. Index 2 lies within the five loaded
    // images, so it is kept.
    w()._on_images_load_finished();
    EXPECT_EQ(w().statusbar->currentMessage(), QStringLiteral("Loading images... Finished!"));
    EXPECT_EQ(spin(), 2);
    EXPECT_TRUE(plot('A')->imageData->equals(w().series().records()[1].img));

    w().label_panel_form->spinBox_current_idx->setValue(5);
    std::vector<tessary::ImageRecord> records = w().series().records();
    // Marks records 3 and 4 as not loaded, which leaves three. The box stands at 5, beyond that,
    // so the rebuild falls back to image 1 and caps the box at 3.
    for (std::size_t i = 3; i < records.size(); ++i) records[i].loaded = false;   // fewer loaded than the index names
    w().series().replaceSeries(std::move(records));
    w()._on_images_load_finished();
    EXPECT_EQ(spin(), 1);
    EXPECT_EQ(w().label_panel_form->spinBox_current_idx->maximum(), 3);
}

// The end of a load widens the navigation and leaves the image being labelled as the user has it:
// its zoom, its selected map, and a stroke under way on that map.
TEST_F(Navigation, LoadEndLeavesTheShownImageAsTheUserHasIt)
{
    // Added before showFirst(), so that the map list offers a second entry to select.
    recordtest::editRecord(w(), 0, [](tessary::ImageRecord& record) { record.mask.set(QStringLiteral("Second"), zeros(6, 7)); });
    showFirst();
    w().label_panel_form->treeWidget_maps->setSelectedItem(1);   // the user picks the second map
    host::TessaryPlot* a = plot('A');
    a->vb->setRange(QRectF(1, 1, 2, 2), 0.0);                     // and zooms in
    // Read back from the view, so the later comparison uses the range it really took rather than
    // the one requested.
    const QRectF zoomed = a->vb->viewRect();
    w().toolbox_form->toolButton_brush->click();
    w().toolbox_form->spinBox_size->setValue(1);
    w().label_panel_form->treeWidget_labels->setSelectedItem(0);
    QGraphicsView* view = a->scene()->views().value(0);
    ASSERT_NE(view, nullptr);
    // The point (1.5, 1.5) is the middle of pixel (1, 1), which keeps rounding to whole viewport
    // positions from landing on a neighbour.
    const QPoint at = view->mapFromScene(a->imageItem->mapToScene(QPointF(1.5, 1.5)));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The button is pressed but not yet released, so the load ends in the middle of a stroke.
    ASSERT_TRUE(a->strokeActive());

    w()._on_images_load_finished();
    EXPECT_TRUE(a->strokeActive());
    EXPECT_EQ(w().series().selectedMap(), QStringLiteral("Second"));
    EXPECT_EQ(a->vb->viewRect(), zoomed);
    EXPECT_EQ(w().label_panel_form->spinBox_current_idx->maximum(), 5);

    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The stroke finishes in the map it began on. Had the load end reselected the first map, the
    // pixel could have gone to "Default".
    EXPECT_EQ(w().series().records()[0].mask.find(QStringLiteral("Second"))->value({1, 1}), 1.0);
    EXPECT_EQ(w().series().records()[0].mask.find(QStringLiteral("Default"))->value({1, 1}), 0.0);
}

// The views and the navigation follow the model's current image whoever moves it, and drawing it
// again changes nothing of the model.
TEST_F(Navigation, TheViewsAndTheBoxesFollowTheModelWhoeverMovesIt)
{
    // Moves the model directly, past the buttons and boxes, so whatever changes on screen must
    // come from the views following it.
    ASSERT_TRUE(w().series().moveToImage(3, w()._leave_policy()));
    EXPECT_EQ(spin(), 4);
    EXPECT_EQ(w().label_panel_form->comboBox_current_fn->currentIndex(), 3);
    EXPECT_EQ(w().label_panel_form->comboBox_current_fn->toolTip(), dir.filePath(QStringLiteral("img4.png")));
    EXPECT_TRUE(plot('A')->imageData->equals(w().series().records()[3].img));
    EXPECT_EQ(plot('A')->labelImageData()->data(), map(3).data());

    // The check at the end relies on copied records sharing their map buffers: equal data()
    // pointers then mean that drawing replaced no map.
    const std::vector<tessary::ImageRecord> before = w().series().records();
    w().updateImageShow(3);
    w().updateImageShow(1);                             // drawn, not made current
    EXPECT_EQ(w().series().currentIndex(), 3);
    EXPECT_EQ(w().series().selectedMap(), QStringLiteral("Default"));
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Drawing image 2 while image 4 is current must not alter which records have released
        // their pixels.
        EXPECT_EQ(w().series().records()[i].pixels_released, before[i].pixels_released) << i;
        EXPECT_EQ(w().series().records()[i].mask.at(0).second.data(), before[i].mask.at(0).second.data()) << i;
    }
}
