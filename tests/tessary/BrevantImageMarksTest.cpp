// What the window knows about each image beyond its pixels: whether its labels changed since they
// were read or saved, whether its label-map file could be read, and whether the image itself could.
// Driven through the window's widgets with real files.
#include "BrevantLoadingFixture.h"

#include "panels/Jintor.h"
#include "panels/Prandel.h"
#include "views/Fenwix.h"
#include "core/LogCapture.h"
#include "core/Prompts.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"
#include "host/plot/TessaryPlot.h"
#include "support/TestSupport.h"

#include <QGraphicsView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <opencv2/core.hpp>

#include <functional>

using loadingtest::filledMap;
using loadingtest::writeBytes;
using loadingtest::writeImage;
using loadingtest::writeTiffMap;

class ImageMarks : public loadingtest::WindowInHome {
protected:
    void SetUp() override
    {
        WindowInHome::SetUp();
        window->resize(1200, 900);
        window->show();
        QCoreApplication::processEvents();
        scoped = std::make_unique<core::ScopedPrompts>(prompts);
    }

    void load(const QStringList& images)
    {
        ASSERT_TRUE(window->_prepare_and_load_file_lists(images));
        finishBackgroundLoad();
        ASSERT_EQ(window->series().loadedImageCount(), images.size());
    }
    void show(int index) { panel().spinBox_current_idx->setValue(index + 1); }

    // A brush dab of the current label on view A's image, each one somewhere else (two presses at
    // one place in quick succession would be a double click).
    void dab()
    {
        const int x = 2 + (dabs_ * 3) % 36, y = 2 + (dabs_ * 7) % 26;
        ++dabs_;
        if (!window->toolbox_form->toolButton_brush->isChecked()) window->toolbox_form->toolButton_brush->click();
        window->toolbox_form->spinBox_filt->setValue(0);   // a dab is a region the clean-up would remove
        QCoreApplication::processEvents();   // the display deferred to the next turn of the event loop
        host::TessaryPlot* plot = window->widget_labeler_a->tessary_plot;
        QGraphicsView* view = plot->scene()->views().value(0);
        ASSERT_NE(view, nullptr);
        const QPoint at = view->mapFromScene(plot->imageItem->mapToScene(QPointF(x + 0.5, y + 0.5)));
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(view->viewport(), at + QPoint(1, 0));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(1, 0));
    }

    std::vector<bool> marks() const
    {
        std::vector<bool> marked;
        for (int i = 0; i < window->series().loadedImageCount(); ++i) marked.push_back(window->series().hasUnsavedChanges(i));
        return marked;
    }

    testsupport::ScriptedPrompts prompts;
    std::unique_ptr<core::ScopedPrompts> scoped;
    int dabs_ = 0;
};

TEST_F(ImageMarks, EachKindOfEditMarksTheImageItChanged)
{
    const QStringList images{writeImage(path("a.png"), 40, 30), writeImage(path("b.png"), 40, 30),
                             writeImage(path("c.png"), 40, 30)};
    core::LabelMapDict fileMaps;
    fileMaps.set("from file", filledMap(30, 40, 2));
    host::FileIO::write_vrk_file(path("other_lmp.vrk"), host::records::vrkRecord(fileMaps, {}, "Poor@noted"));

    struct Row {
        const char* name;
        std::function<void()> edit;
    };
    const Row rows[] = {
        {"painting", [&] { dab(); }},
        {"undo after a save",
         [&] {
             dab();
             window->saveLabelMapsOf(1, false);
             ASSERT_TRUE(window->widget_labeler_a->tessary_plot->undo());
         }},
        {"adding a map",
         [&] {
             prompts.answers = {QStringLiteral("Second")};
             panel().pushButton_add_map->click();
         }},
        {"deleting a map",
         [&] {
             prompts.answers = {QStringLiteral("Second")};
             panel().pushButton_add_map->click();
             window->saveLabelMapsOf(1, false);
             prompts.answers = {int(QMessageBox::Yes)};
             panel().treeWidget_maps->onLabelRemove(1);
         }},
        {"loading a label-map file",
         [&] {
             prompts.answers = {QStringList{path("other_lmp.vrk")}};
             panel().pushButton_load_map->click();
         }},
        {"editing the notes",
         [&] {
             window->toolbox_form->plainTextEdit_notes->setPlainText("a remark");
             window->onLabelNotesChanged();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        load(images);
        show(1);
        EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
        row.edit();
        EXPECT_EQ(marks(), (std::vector<bool>{false, true, false}));
        // A save clears it.
        window->saveLabelMapsOf(1, false);
        EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
    }
    // Looking at images and selecting maps changes nothing.
    load(images);
    for (int i : {2, 0, 1}) show(i);
    panel().treeWidget_maps->setSelectedItem(0);
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
    // Out of range: no mark, nothing happens.
    EXPECT_FALSE(window->series().setNotes(7, "x"));
    EXPECT_FALSE(window->series().setNotes(-1, "x"));
    EXPECT_FALSE(window->series().hasUnsavedChanges(7));
    EXPECT_FALSE(window->series().labelFileUnreadable(-1));
}

TEST_F(ImageMarks, ALabelMapFileThatCouldNotBeReadIsMarkedAndSaidAtOnce)
{
    const QString a = writeImage(path("a.png"), 8, 6);
    const QString b = writeImage(path("b.png"), 8, 6);
    const QString c = writeImage(path("c.png"), 8, 6);
    const QString d = writeImage(path("d.png"), 8, 6);
    writeBytes(path("a_lmp.tiff"), "II*\0 damaged");
    writeTiffMap(path("b_lmp.tiff"), filledMap(3, 4, 5));    // labelled before the image was resized
    writeTiffMap(path("c_lmp.tiff"), filledMap(6, 8, 2));
    writeBytes(path("d_ungradable.json"), R"({"notes": "no maps in it"})");

    ASSERT_TRUE(window->_prepare_and_load_file_lists({a, b, c, d}));
    // The first image is shown as soon as it is read, and so is what is wrong with its file.
    waitForFirstSet();
    EXPECT_TRUE(firstSetStatus.startsWith("Could not read the label-map file " + path("a_lmp.tiff") + ": "))
        << firstSetStatus.toStdString();
    finishBackgroundLoad();
    EXPECT_TRUE(window->_loading_finished_text().contains("Could not read 3 label-map file(s)."));
    const bool unreadable[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window->series().labelFileUnreadable(i), unreadable[i]);
        EXPECT_FALSE(window->series().hasUnsavedChanges(i));
        show(i);
        EXPECT_EQ(status().startsWith("Could not read the label-map file"), unreadable[i]) << status().toStdString();
    }
    EXPECT_TRUE(window->series().records()[1].label_file_problem.startsWith("its maps do not fit the image"));
    EXPECT_NE(window->series().records()[3].label_file_problem, "");
    // The stand-in maps can be labelled; a save that keeps the file aside clears the mark.
    EXPECT_TRUE(window->widget_labeler_a->tessary_plot->labelImageData().has_value());
    window->saveLabelMapsOf(0, false);
    EXPECT_TRUE(QFileInfo::exists(path("a_lmp.tiff.orig")));
    EXPECT_FALSE(window->series().labelFileUnreadable(0));
}

TEST_F(ImageMarks, AnImageThatCannotBeReadIsReportedNeverShownAndNeverSaved)
{
    const QString a = writeImage(path("a.png"), 40, 30, 10);
    const QString b = path("b.png");
    writeBytes(b, "not a png");
    const QString c = writeImage(path("c.png"), 40, 30, 30);
    const QString d = writeImage(path("d.png"), 40, 30, 40);
    core::LogCapture log;
    load({a, b, c, d});

    // The sets after it loaded.
    EXPECT_TRUE(window->series().records()[0].usable());
    EXPECT_TRUE(window->series().records()[1].readFailed());
    EXPECT_EQ(window->series().records()[2].img.value({0, 0}), 30.0);
    EXPECT_EQ(window->series().records()[3].img.value({0, 0}), 40.0);
    EXPECT_EQ(panel().spinBox_current_idx->maximum(), 4);
    EXPECT_TRUE(log.contains("Tessary: Could not read " + b + ": "));
    EXPECT_TRUE(window->_loading_finished_text().contains("Could not read 1 of 4 images."));

    // Shown: the reason, and empty views rather than a blank picture.
    panel().checkBox_autosave->setChecked(true);
    show(1);
    EXPECT_TRUE(status().startsWith("Could not read " + b + ": ")) << status().toStdString();
    EXPECT_FALSE(window->widget_labeler_a->tessary_plot->imageData.has_value());
    EXPECT_FALSE(window->widget_labeler_a->tessary_plot->labelImageData().has_value());
    EXPECT_EQ(panel().treeWidget_maps->topLevelItemCount(), 0);

    // Nothing can be labelled on it, it is never marked, and stepping on writes nothing for it.
    dab();
    EXPECT_FALSE(window->series().setNotes(1, "x"));
    EXPECT_FALSE(window->series().hasUnsavedChanges(1));
    prompts.calls.clear();
    panel().pushButton_add_map->click();
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_TRUE(prompts.calls[0].text.startsWith("Could not read " + b));
    panel().pushButton_next->click();
    EXPECT_EQ(panel().spinBox_current_idx->value(), 3);
    EXPECT_FALSE(QFileInfo::exists(path("b_lmp.tiff")));
    EXPECT_EQ(window->widget_labeler_a->tessary_plot->imageData->value({0, 0}), 30.0);
}
