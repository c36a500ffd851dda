// Showing an image set: views, map list, notes and status texts; the colour table; storing notes.
#include "BrevantDisplayFixture.h"

#include <QTemporaryDir>

#include <QPlainTextEdit>
#include <QTreeWidgetItem>

using ImageSetDisplay = LabelingWindow;

// With an empty series, showing index 0 draws nothing: the marker text set first would be replaced
// by a "Shape: ..." text if the display went through.
TEST_F(ImageSetDisplay, NothingLoadedLeavesEverythingAsItWas)
{
    w().status_data_shape->setText(QStringLiteral("before"));
    w().updateImageShow(0);
    EXPECT_EQ(w().status_data_shape->text(), QStringLiteral("before"));
    EXPECT_FALSE(plot('A')->imageData);
}

// Drawing reads the model and changes nothing of it: a redraw keeps the map the user picked; arriving
// at an image selects its first map.
TEST_F(ImageSetDisplay, ShowsTheSelectedMapSharedWithTheViewsAndTheStatusTexts)
{
    addSet(image(4, 5));
    addSet(image(4, 5, 1));
    // map() shares its buffer with the record, so these writes label the image itself: 3 of its 4
    // x 5 = 20 pixels, the 15.00% expected further down.
    map(0).at<std::uint8_t>({0, 0}) = 1;
    map(0).at<std::uint8_t>({1, 1}) = 1;
    map(0).at<std::uint8_t>({3, 4}) = 1;
    // The second map stays all zero, so the percentages tell which map was counted: 0.00% for this
    // one, 15.00% for "Default".
    recordtest::editRecord(w(), 0, [](tessary::ImageRecord& record) { record.mask.set(QStringLiteral("Second"), zeros(4, 5)); });
    showFirst();
    w().label_panel_form->treeWidget_maps->setSelectedItem(1);   // the user picks the second map
    auto* maps_list = w().label_panel_form->treeWidget_maps;
    const auto selectedRow = [maps_list] {
        return maps_list->selectedItems().size() == 1 ? maps_list->selectedItems().first()->text(0) : QString();
    };

    w().updateImageShow(0);
    EXPECT_EQ(w().series().selectedMap(), QStringLiteral("Second"));
    EXPECT_EQ(selectedRow(), QStringLiteral("Second"));
    EXPECT_EQ(percentText(), QStringLiteral("Label 1: 0.00% | Label 2: 0.00%"));
    ASSERT_TRUE(plot('A')->labelImageData());
    // Comparing buffer addresses proves sharing, which equal pixels would not: what is painted in
    // the view is then already in the record's map.
    EXPECT_EQ(plot('A')->labelImageData()->data(), map(0, QStringLiteral("Second")).data());

    w().onNextImage();
    w().onPrevImage();                                             // back: its first map, whatever was picked
    EXPECT_EQ(w().series().selectedMap(), QStringLiteral("Default"));
    EXPECT_EQ(w().status_data_shape->text(), QStringLiteral("Shape: 4 x 5"));
    EXPECT_EQ(percentText(), QStringLiteral("Label 1: 15.00% | Label 2: 0.00%"));
    ASSERT_EQ(maps_list->topLevelItemCount(), 2);
    EXPECT_EQ(selectedRow(), QStringLiteral("Default"));
    ASSERT_TRUE(plot('A')->labelImageData());
    EXPECT_EQ(plot('A')->labelImageData()->data(), map(0).data());   // the window's map, not a copy
    EXPECT_TRUE(plot('A')->imageData->equals(w().series().records()[0].img));
}

TEST_F(ImageSetDisplay, NormalisesADepthOneMapAndLeavesReferencesOfAnotherShapeBare)
{
    showAllViews();
    core::NdArray deep(core::DType::UInt8, {6, 8, 1});
    deep.at<std::uint8_t>({2, 3, 0}) = 2;
    // addSet gives all three references the 3 x 3 image; the edit below swaps only ref2 for a 6 x
    // 8 one, so B mismatches and C matches.
    addSet(image(6, 8), image(3, 3));
    recordtest::editRecord(w(), 0, [&](tessary::ImageRecord& record) {
        record.mask.set(QStringLiteral("Default"), deep);
        record.ref2 = image(6, 8, 7);
    });
    showFirst();

    // map(0) reads the record, so the trailing axis of length one is gone from the stored map and
    // not just from what the views draw; the marked pixel keeps its row and column.
    ASSERT_EQ(map(0).shape(), (core::NdArray::Shape{6, 8}));
    EXPECT_EQ(map(0).at<std::uint8_t>({2, 3}), 2);
    EXPECT_TRUE(plot('A')->labelImageData());
    EXPECT_FALSE(plot('B')->labelImageData());   // 3 x 3 reference: no overlay
    EXPECT_TRUE(plot('B')->imageData);
    ASSERT_TRUE(plot('C')->labelImageData());
    EXPECT_EQ(plot('C')->labelImageData()->data(), map(0).data());
}

TEST_F(ImageSetDisplay, AFailureIsReportedAndEmptiesTheViews)
{
    addSet(image(4, 4));
    showFirst();
    ASSERT_TRUE(plot('A')->imageData);
    // Index 3 lies past the single record. Unlike an empty series, this counts as a failure, and
    // view A, which held an image before, must lose it along with its overlay.
    w().updateImageShow(3);
    EXPECT_TRUE(w().statusbar->currentMessage().startsWith(QStringLiteral("Error updating image: ")));
    for (host::TessaryPlot* p : plots()) {
        EXPECT_FALSE(p->imageData);
        EXPECT_FALSE(p->labelImageData());
    }
}

TEST_F(ImageSetDisplay, ColourTableHasLabelsPlusOneRowsAndAtLeast256)
{
    // The row count is the larger of 256 and labels + 1: 152 labels need 153 rows and get 256, 255
    // fit exactly, 300 get 301.
    const struct {
        int labels;
        int rows;
    } cases[] = {{152, 256}, {255, 256}, {300, 301}, {0, 256}};
    for (const auto& c : cases) {
        w().label_list.assign(static_cast<std::size_t>(c.labels), core::LabelEntry{QStringLiteral("x"), QColor(1, 2, 3), {}});
        const core::LabelColorTable table = w()._get_label_colors();
        EXPECT_EQ(table.rowCount(), c.rows) << c.labels;
        // Row n colours pixel value n. Row 0 stays black for unlabelled pixels, so the last of 300
        // labels sits in row 300, not 299.
        EXPECT_EQ(table.row(0), (core::LabelColorTable::Row{0, 0, 0}));
        if (c.labels > 0) {
            EXPECT_EQ(table.row(c.labels), (core::LabelColorTable::Row{1, 2, 3}));
        }
    }
}

TEST_F(ImageSetDisplay, NotesAreSplitAtTheFirstAtAndTypedNotesAreKept)
{
    // Typed notes are unsaved changes: leaving an image autosaves them.
    QTemporaryDir saveFolder;
    w().series().setSaveFolder(saveFolder.path());
    addSet(image(2, 2), std::nullopt, saveFolder.filePath("a.png"), QStringLiteral("Adequate@see @ here"));
    addSet(image(2, 2), std::nullopt, saveFolder.filePath("b.png"), QStringLiteral("plain"));
    addSet(image(2, 2), std::nullopt, saveFolder.filePath("c.png"), QString());
    showFirst();
    QPlainTextEdit* editor = w().toolbox_form->plainTextEdit_notes;
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("see @ here"));
    EXPECT_EQ(w().series().records()[0].notes, QStringLiteral("Adequate@see @ here"));   // showing changes nothing

    // setPlainText emits the same change signal as typing, so the record is updated at once,
    // before the image is left.
    editor->setPlainText(QStringLiteral("edited"));                          // typed: the category stays
    EXPECT_EQ(w().series().records()[0].notes, QStringLiteral("Adequate@edited"));

    // The spin box counts from 1, the records from 0: 2 shows records()[1].
    w().label_panel_form->spinBox_current_idx->setValue(2);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("plain"));
    editor->setPlainText(QStringLiteral("a@b"));                              // reads back as typed
    // Stored bare, "a@b" would be split into category "a" and text "b". With no category to keep,
    // "Good" is put in front, and the split at the first @ gives "a@b" back.
    EXPECT_EQ(w().series().records()[1].notes, QStringLiteral("Good@a@b"));
    w().label_panel_form->spinBox_current_idx->setValue(3);
    editor->setPlainText(QStringLiteral("new"));
    EXPECT_EQ(w().series().records()[2].notes, QStringLiteral("new"));

    w().label_panel_form->spinBox_current_idx->setValue(1);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("edited"));
    w().label_panel_form->spinBox_current_idx->setValue(2);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("a@b"));
}

TEST(ImageSetDisplayBeforeSetUp, HandlersReachedBeforeTheWidgetsExistDoNothing)
{
    // Later set-up steps wait for the event loop, which this test does not run, so the views are
    // still null when the handlers are called.
    tessary::BrevantClass window(nullptr, nullptr);   // only the first set-up step has run
    ASSERT_EQ(window.widget_labeler_a, nullptr);
    // A loaded record keeps the handlers from stopping early at an empty series; they have to cope
    // with the missing widgets themselves.
    tessary::ImageRecord record;
    record.loaded = true;
    record.img = core::NdArray(core::DType::UInt8, {2, 2});
    window.series().replaceSeries({record});
    EXPECT_NO_THROW({
        window.updateImageShow(0);
        window.onNextImage();
        window.onPrevImage();
        window._sync_image_navigation_ui(0);
        window.onToolSizeChanged(9);
        window.toolChanged(QStringLiteral("brush"));
        window.onThresholdChanged(QStringLiteral("low"), 3);
        window.onLabelSelectionChanged(2);
        window.onMousePosChanged(QPointF(1, 1), QStringLiteral("A"));
        window.onToolSizeChangedFromPlot(5, QStringLiteral("B"));
        window.onViewRangeChanged(graphics::AxisMask{true, true}, QStringLiteral("A"));
        window.onLabelNotesChanged();
    });
    EXPECT_EQ(window.series().loadedImageCount(), 1);
}
