// Loading an image series through the window: preparation, the first set on the GUI thread, the
// rest through the background loader, failures, and loads that replace a running one.
#include "BrevantLoadingFixture.h"

#include "DialogLoadImg/Dorvel.h"
#include "DialogLoadImg/Hollent.h"
#include "core/LogCapture.h"
#include "graphics/dock/Dock.h"
#include "host/FileIO.h"
#include "host/FileIORecords.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QStatusBar>
#include <QTest>

using loadingtest::filledMap;
using loadingtest::writeImage;

namespace {

void setModified(const QString& file, const QDateTime& when)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

void writeTiffMap(const QString& file, const core::NdArray& map, const QString& notes)
{
    host::FileIO::write_stack_image_file(file, map, core::LabelColorTable(),
                                         host::records::tiffDescription(notes, {QStringLiteral("Default")}));
}

core::LabelMapDict oneMap(const QString& name, const core::NdArray& map)
{
    core::LabelMapDict maps;
    maps.set(name, map);
    return maps;
}

}  // namespace

class BrevantLoading : public loadingtest::WindowInHome {};

TEST_F(BrevantLoading, SeriesLoadsFirstSetAtOnceAndTheRestInTheBackground)
{
    // Three images in two folders; label-map files beside images 1 and 3 only.
    const QString a = writeImage(path("case/a.png"), 8, 6, 10);
    const QString b = writeImage(path("case/sub/b.PNG"), 5, 4, 20);
    const QString c = writeImage(path("case/c.png"), 3, 2, 30);
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-100);
    writeTiffMap(path("case/a_lmp.tiff"), filledMap(6, 8, 1), "old");
    host::FileIO::write_vrk_file(path("case/a_lmp.vrk"),
                                 host::records::vrkRecord(oneMap("newer", filledMap(6, 8, 2)), {}, "Poor@blurry"));
    setModified(path("case/a_lmp.tiff"), t0);
    setModified(path("case/a_lmp.vrk"), t0.addSecs(10));
    host::FileIO::write_json_file(path("case/c_ungradable.json"),
                                  host::records::jsonRecord(oneMap("json", filledMap(2, 3, 3)), "from json"));

    ASSERT_TRUE(window->_prepare_and_load_file_lists({path("case")}));

    // Sorted by code point: "case/a.png" < "case/c.png" < "case/sub/b.PNG".
    EXPECT_EQ(*window->list_img_fn, (QStringList{a, c, b}));
    EXPECT_EQ(*window->list_mask_fn, (QStringList{path("case/a_lmp.vrk"), path("case/c_ungradable.json"), ""}));
    EXPECT_EQ(window->common_dir, path("case"));
    EXPECT_EQ(panel().lineEdit_savefolder->text(), path("case"));
    // The first set is in before the call returns.
    ASSERT_EQ(window->list_img.size(), 1u);
    EXPECT_EQ(window->list_img[0].shapeText(), "(6, 8)");
    EXPECT_EQ(window->list_mask[0].keys(), QStringList{"newer"});
    EXPECT_EQ(window->list_notes, QStringList{"Poor@blurry"});
    // References without files are the image itself, not copies.
    EXPECT_TRUE(window->list_ref1[0]->sharesBufferWith(window->list_img[0]));
    EXPECT_TRUE(window->list_ref3[0]->sharesBufferWith(window->list_img[0]));
    EXPECT_TRUE(window->dock_b->isHidden());

    finishBackgroundLoad();
    ASSERT_EQ(window->list_img.size(), 3u);
    EXPECT_EQ(window->list_img[1].shapeText(), "(2, 3)");
    EXPECT_EQ(window->list_img[2].shapeText(), "(4, 5)");
    EXPECT_EQ(window->list_mask[1].keys(), QStringList{"json"});
    EXPECT_TRUE(window->list_mask[1].find("json")->equals(filledMap(2, 3, 3)));
    EXPECT_EQ(window->list_mask[2].keys(), QStringList{"Default"});
    EXPECT_TRUE(window->list_mask[2].find("Default")->equals(filledMap(4, 5, 0)));
    EXPECT_EQ(window->list_notes, (QStringList{"Poor@blurry", "from json", ""}));
    EXPECT_TRUE(window->list_ref2[2]->sharesBufferWith(window->list_img[2]));
    EXPECT_EQ(panel().spinBox_total->value(), 3);
    EXPECT_EQ(panel().spinBox_current_idx->maximum(), 3);
    EXPECT_EQ(panel().spinBox_current_idx->value(), 1);
    // The end of the load rebuilt the file list from all three.
    EXPECT_EQ(panel().comboBox_current_fn->count(), 3);
    EXPECT_EQ(panel().comboBox_current_fn->itemText(0), "a.png");
    EXPECT_EQ(panel().comboBox_current_fn->itemText(1), "c.png");
    EXPECT_EQ(panel().comboBox_current_fn->itemText(2), "b.PNG");
    EXPECT_EQ(status(), "Loading images... Finished!");
}

TEST_F(BrevantLoading, EqualModificationTimesPreferTheTiffFile)
{
    const QString a = writeImage(path("a.png"), 4, 4);
    writeTiffMap(path("a_lmp.tiff"), filledMap(4, 4, 1), "");
    host::FileIO::write_vrk_file(path("a_lmp.vrk"), host::records::vrkRecord(oneMap("v", filledMap(4, 4, 2)), {}, ""));
    const QDateTime when = QDateTime::currentDateTime().addSecs(-50);
    setModified(path("a_lmp.tiff"), when);
    setModified(path("a_lmp.vrk"), when);
    EXPECT_EQ(window->_discover_mask_fn(a), path("a_lmp.tiff"));
    EXPECT_EQ(window->_discover_mask_fn(path("b.png")), "");
}

TEST_F(BrevantLoading, GivenListsPairByPositionWithTheSortedImages)
{
    const QString a = writeImage(path("a.png"), 4, 4);
    const QString b = writeImage(path("b.png"), 4, 4);
    const QString c = writeImage(path("c.png"), 4, 4);
    const QString ref = writeImage(path("refs/r.png"), 4, 4, 99);
    // Given unsorted; only the images are sorted. A label-map file beside an image is not looked
    // for when a list is given.
    writeTiffMap(path("b_lmp.tiff"), filledMap(4, 4, 1), "");
    ASSERT_TRUE(window->_prepare_and_load_file_lists({c, a, b}, QStringList{ref}, std::nullopt, std::nullopt,
                                                     QStringList{"m-for-first"}));
    EXPECT_EQ(*window->list_img_fn, (QStringList{a, b, c}));
    EXPECT_EQ(*window->list_mask_fn, (QStringList{"m-for-first", "", ""}));
    EXPECT_EQ(*window->list_ref1_fn, QStringList{ref});
    EXPECT_EQ(*window->list_ref2_fn, (QStringList{"", "", ""}));
    EXPECT_FALSE(window->dock_b->isHidden());
    EXPECT_TRUE(window->dock_c->isHidden());
    EXPECT_TRUE(window->dock_d->isHidden());
    // The first set's reference is read; the reference list ends there, and so does the loader.
    EXPECT_EQ(window->list_ref1[0]->value({0, 0}), 99.0);
    EXPECT_FALSE(window->list_ref1[0]->sharesBufferWith(window->list_img[0]));
    finishBackgroundLoad();
    EXPECT_EQ(window->list_img.size(), 1u);
    EXPECT_EQ(panel().spinBox_total->value(), 3);
}

TEST_F(BrevantLoading, SelectionWithoutImagesKeepsTheSeriesLoadedBefore)
{
    const QString a = writeImage(path("a.png"), 4, 4);
    ASSERT_TRUE(window->_prepare_and_load_file_lists({a}));
    finishBackgroundLoad();
    QFile text(path("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    for (const QStringList& selection : {QStringList{}, QStringList{path("notes.txt"), path("missing.png")}}) {
        EXPECT_FALSE(window->_prepare_and_load_file_lists(selection));
        EXPECT_EQ(status(), "No supported image files found.");
        EXPECT_EQ(*window->list_img_fn, QStringList{a});
        EXPECT_EQ(window->list_img.size(), 1u);
    }
}

TEST_F(BrevantLoading, NewLoadNeverMixesWithTheSetsOfARunningOne)
{
    QStringList first;
    for (int i = 0; i < 40; ++i) first.append(writeImage(path(QStringLiteral("one/%1.png").arg(i, 2, 10, QLatin1Char('0'))), 16, 16));
    const QString x = writeImage(path("two/x.png"), 3, 5);
    const QString y = writeImage(path("two/y.png"), 3, 5);

    ASSERT_TRUE(window->_prepare_and_load_file_lists(first));
    QPointer<QThread> earlier = window->imageLoaderThread_img;
    // Let some of the first series arrive, then replace it while its loader may still be reading.
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->_prepare_and_load_file_lists({path("two")}));
    EXPECT_NE(window->imageLoaderThread_img.data(), earlier.data());
    if (earlier) {
        ASSERT_TRUE(earlier->wait(30000));
    }
    finishBackgroundLoad();
    QCoreApplication::processEvents();

    EXPECT_EQ(*window->list_img_fn, (QStringList{x, y}));
    ASSERT_EQ(window->list_img.size(), 2u);
    for (const core::NdArray& image : window->list_img) EXPECT_EQ(image.shapeText(), "(5, 3)");
    EXPECT_EQ(window->list_mask.size(), 2u);
    EXPECT_EQ(panel().comboBox_current_fn->count(), 2);
    EXPECT_EQ(status(), "Loading images... Finished!");
}

TEST_F(BrevantLoading, ClosingTheWindowWaitsForItsLoader)
{
    QStringList images;
    for (int i = 0; i < 30; ++i) images.append(writeImage(path(QStringLiteral("s/%1.png").arg(i, 2, 10, QLatin1Char('0'))), 32, 32));
    ASSERT_TRUE(window->_prepare_and_load_file_lists(images));
    QPointer<QThread> loader = window->imageLoaderThread_img;
    ASSERT_TRUE(loader);
    window.reset();   // must neither crash nor leave a running thread behind
    EXPECT_TRUE(loader.isNull());
}

TEST_F(BrevantLoading, MixedAbsoluteAndRelativeFoldersLeaveTheEarlierSeriesWhole)
{
    const QString a = writeImage(path("a.png"), 4, 4);
    ASSERT_TRUE(window->_prepare_and_load_file_lists({a}));
    finishBackgroundLoad();
    writeImage(path("rel/b.png"), 4, 4);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(home.path());
    EXPECT_THROW(window->_prepare_and_load_file_lists({path("c.png"), a, QStringLiteral("rel/b.png")}), core::ValueError);
    QDir::setCurrent(cwd);
    EXPECT_EQ(*window->list_img_fn, QStringList{a});
    EXPECT_EQ(window->list_img.size(), 1u);
    EXPECT_EQ(window->common_dir, home.path());
}

TEST_F(BrevantLoading, LoadDialogRoads)
{
    const QString a = writeImage(path("d/a.png"), 4, 4);
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);

    // Accepted with an image source: the series loads.
    prompts.onDialog = [&](QDialog* dialog) {
        auto* load = qobject_cast<tessary::Dorvel*>(dialog);
        EXPECT_NE(load, nullptr);
        load->selected_img = QStringList{path("d")};
        return int(QDialog::Accepted);
    };
    window->onLoadImage();
    finishBackgroundLoad();
    EXPECT_EQ(*window->list_img_fn, QStringList{a});

    // Cancelled: nothing changes.
    prompts.onDialog = [](QDialog*) { return int(QDialog::Rejected); };
    window->onLoadImage();
    EXPECT_EQ(*window->list_img_fn, QStringList{a});

    // OK or Enter in the dialog before any image source was filled: the series and its labels stay.
    for (const bool enter : {false, true}) {
        prompts.onDialog = [enter](QDialog* dialog) {
            auto* load = qobject_cast<tessary::Dorvel*>(dialog);
            load->show();
            if (enter) QTest::keyClick(load, Qt::Key_Return);
            else load->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
            return load->result();
        };
        window->onLoadImage();
        EXPECT_EQ(*window->list_img_fn, QStringList{a});
        EXPECT_EQ(window->list_img.size(), 1u);
        EXPECT_EQ(window->list_mask.size(), 1u);
        EXPECT_EQ(window->common_dir, path("d"));
        EXPECT_EQ(panel().spinBox_current_idx->value(), 1);
        EXPECT_EQ(panel().spinBox_total->value(), 1);
        EXPECT_EQ(status(), "No images chosen: nothing loaded.");
    }

    // A failing preparation is reported, not lost.
    core::LogCapture log;
    writeImage(path("rel/b.png"), 4, 4);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(home.path());
    prompts.onDialog = [&](QDialog* dialog) {
        qobject_cast<tessary::Dorvel*>(dialog)->selected_img = QStringList{a, QStringLiteral("rel/b.png")};
        return int(QDialog::Accepted);
    };
    window->onLoadImage();
    QDir::setCurrent(cwd);
    EXPECT_EQ(status(), "Error loading images: Can't mix absolute and relative paths");
    EXPECT_TRUE(log.contains("Tessary: Error loading images: Can't mix absolute and relative paths"));
}

TEST_F(BrevantLoading, AutosaveKeepsALabelMapFileWhoseMapsDidNotFitTheImage)
{
    // a (first set) and b (background loader) were resized after labelling; c's file fits.
    for (const char* name : {"a", "b", "c"}) writeImage(path(QStringLiteral("case/%1.png").arg(name)), 8, 6);
    const core::NdArray oldA = filledMap(3, 4, 5);
    const core::NdArray oldB = filledMap(12, 16, 7);
    writeTiffMap(path("case/a_lmp.tiff"), oldA, "");
    writeTiffMap(path("case/b_lmp.tiff"), oldB, "");
    writeTiffMap(path("case/c_lmp.tiff"), filledMap(6, 8, 2), "");
    writeTiffMap(path("case/keep_lmp.tiff.orig"), filledMap(1, 1, 9), "");   // never an image of the series
    ASSERT_TRUE(window->_prepare_and_load_file_lists({path("case")}));
    finishBackgroundLoad();
    ASSERT_EQ(window->list_img.size(), 3u);
    panel().checkBox_autosave->setChecked(true);

    core::LogCapture log;
    auto expectKept = [&](const QString& base, const core::NdArray& old, int image) {
        const QString file = path("case/" + base + "_lmp.tiff");
        const host::LabelMapRead orig = host::FileIO::read_label_map(file + ".orig");
        ASSERT_TRUE(orig.maps) << base.toStdString();
        EXPECT_TRUE(orig.maps->at(0).second.equals(old));
        EXPECT_TRUE(log.contains("Tessary: Kept the earlier label-map file as " + file +
                                 ".orig: its maps did not fit the image."));
        const host::LabelMapRead now = host::FileIO::read_label_map(file);
        ASSERT_TRUE(now.maps);
        EXPECT_TRUE(now.maps->at(0).second.equals(window->list_mask[image].at(0).second));
    };
    window->list_mask[0].find("Default")->at<std::uint8_t>({1, 1}) = 3;   // labelled after the load
    window->onNextImage();
    EXPECT_EQ(panel().spinBox_current_idx->value(), 2);
    expectKept("a", oldA, 0);
    EXPECT_EQ(host::FileIO::read_label_map(path("case/a_lmp.tiff")).maps->at(0).second.value({1, 1}), 3.0);
    window->onNextImage();
    expectKept("b", oldB, 1);
    window->onPrevImage();
    EXPECT_FALSE(QFileInfo::exists(path("case/c_lmp.tiff.orig")));

    // A second save, or a kept file already there, never replaces the kept file.
    window->onPrevImage();
    window->onNextImage();
    expectKept("a", oldA, 0);
    EXPECT_EQ(window->list_img_fn->size(), 3);
}
