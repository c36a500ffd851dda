// Loading an image series through the window: preparation, every set through the background loader
// (the first shown when it arrives), failures, and loads that replace a running one.
#include "BrevantLoadingFixture.h"
#include "ImageRecordColumns.h"

#include "dialogs/DialogLoadImg/Dorvel.h"
#include "dialogs/DialogLoadImg/Hollent.h"
#include "core/LogCapture.h"
#include "graphics/dock/Dock.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QStatusBar>
#include <QTest>

using loadingtest::filledMap;
using loadingtest::writeImage;
using loadingtest::writeTiffMap;

namespace {

void setModified(const QString& file, const QDateTime& when)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

core::LabelMapDict oneMap(const QString& name, const core::NdArray& map)
{
    core::LabelMapDict maps;
    maps.set(name, map);
    return maps;
}

}  // namespace

class BrevantLoading : public loadingtest::WindowInHome {};

TEST_F(BrevantLoading, SeriesLoadsEverySetInTheBackgroundAndShowsTheFirstWhenRead)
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
    EXPECT_EQ(window->series().imagePaths(), (QStringList{a, c, b}));
    EXPECT_EQ(recordtest::column(*window, &tessary::ImageRecord::mask_fn), (QStringList{path("case/a_lmp.vrk"), path("case/c_ungradable.json"), ""}));
    EXPECT_EQ(window->common_dir(), path("case"));
    EXPECT_EQ(panel().lineEdit_savefolder->text(), path("case"));
    // The first set is read off the GUI thread too, and shown when it arrives.
    waitForFirstSet();
    ASSERT_GE(window->series().loadedImageCount(), 1);
    EXPECT_EQ(window->series().records()[0].img.shapeText(), "(6, 8)");
    EXPECT_EQ(window->series().records()[0].mask.keys(), QStringList{"newer"});
    EXPECT_EQ(window->series().records()[0].notes, "Poor@blurry");
    // References without files are the image itself, not copies.
    EXPECT_TRUE(window->series().records()[0].ref1->sharesBufferWith(window->series().records()[0].img));
    EXPECT_TRUE(window->series().records()[0].ref3->sharesBufferWith(window->series().records()[0].img));
    EXPECT_TRUE(window->dock_b->isHidden());

    finishBackgroundLoad();
    ASSERT_EQ(window->series().loadedImageCount(), 3);
    EXPECT_EQ(window->series().records()[1].img.shapeText(), "(2, 3)");
    EXPECT_EQ(window->series().records()[2].img.shapeText(), "(4, 5)");
    EXPECT_EQ(window->series().records()[1].mask.keys(), QStringList{"json"});
    EXPECT_TRUE(window->series().records()[1].mask.find("json")->equals(filledMap(2, 3, 3)));
    EXPECT_EQ(window->series().records()[2].mask.keys(), QStringList{"Default"});
    EXPECT_TRUE(window->series().records()[2].mask.find("Default")->equals(filledMap(4, 5, 0)));
    EXPECT_EQ(recordtest::loadedNotes(*window), (QStringList{"Poor@blurry", "from json", ""}));
    EXPECT_TRUE(window->series().records()[2].ref2->sharesBufferWith(window->series().records()[2].img));
    EXPECT_EQ(panel().spinBox_total->value(), 3);
    EXPECT_EQ(panel().spinBox_current_idx->maximum(), 3);
    EXPECT_EQ(panel().spinBox_current_idx->value(), 1);
    // The end of the load rebuilt the file list from all three.
    EXPECT_EQ(panel().comboBox_current_fn->count(), 3);
    EXPECT_EQ(panel().comboBox_current_fn->itemText(0), "a.png");
    EXPECT_EQ(panel().comboBox_current_fn->itemText(1), "c.png");
    EXPECT_EQ(panel().comboBox_current_fn->itemText(2), "b.PNG");
    // The older TIFF of image 1 is named with the image on show, after the load's own message.
    EXPECT_TRUE(status().startsWith("Showing " + path("case/a_lmp.vrk") + "; also saved for this image: " +
                                    path("case/a_lmp.tiff")))
        << status().toStdString();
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

// Entry i of every given list stays with image entry i through sorting; a shorter list leaves the
// last images without a partner (their label-map files are looked for), and says so.
TEST_F(BrevantLoading, GivenListsPairWithTheirImageEntriesThroughSorting)
{
    const QString a = writeImage(path("a.png"), 4, 4);
    const QString b = writeImage(path("b.png"), 4, 4);
    const QString c = writeImage(path("c.png"), 4, 4);
    const QString ref = writeImage(path("refs/r.png"), 4, 4, 99);
    writeTiffMap(path("b_lmp.tiff"), filledMap(4, 4, 1), "");
    ASSERT_TRUE(window->_prepare_and_load_file_lists({c, a, b}, QStringList{ref}, std::nullopt, std::nullopt,
                                                     QStringList{"m-for-c"}));
    EXPECT_EQ(window->series().imagePaths(), (QStringList{a, b, c}));
    EXPECT_EQ(recordtest::column(*window, &tessary::ImageRecord::mask_fn), (QStringList{"", path("b_lmp.tiff"), "m-for-c"}));
    EXPECT_EQ(recordtest::column(*window, &tessary::ImageRecord::ref1_fn), (QStringList{"", "", ref}));
    EXPECT_EQ(recordtest::column(*window, &tessary::ImageRecord::ref2_fn), (QStringList{"", "", ""}));
    EXPECT_FALSE(window->dock_b->isHidden());
    EXPECT_TRUE(window->dock_c->isHidden());
    EXPECT_TRUE(window->dock_d->isHidden());
    waitForFirstSet();
    EXPECT_TRUE(window->series().records()[0].ref1->sharesBufferWith(window->series().records()[0].img));
    EXPECT_TRUE(status().contains("Reference 1 list has 1 entries for 3 images: 2 did not match.")) << status().toStdString();
    EXPECT_TRUE(status().contains("Label-map list has 1 entries for 3 images: 2 did not match.")) << status().toStdString();
    // The loader reads every image, however short the lists.
    finishBackgroundLoad();
    ASSERT_EQ(window->series().loadedImageCount(), 3);
    EXPECT_EQ(window->series().records()[2].ref1->value({0, 0}), 99.0);
    EXPECT_TRUE(window->series().records()[1].mask.at(0).second.equals(filledMap(4, 4, 1)));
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
        EXPECT_EQ(window->series().imagePaths(), QStringList{a});
        EXPECT_EQ(window->series().loadedImageCount(), 1);
    }
}

TEST_F(BrevantLoading, NewLoadNeverMixesWithTheSetsOfARunningOne)
{
    QStringList first;
    for (int i = 0; i < 40; ++i) first.append(writeImage(path(QStringLiteral("one/%1.png").arg(i, 2, 10, QLatin1Char('0'))), 16, 16));
    const QString x = writeImage(path("two/x.png"), 3, 5);
    const QString y = writeImage(path("two/y.png"), 3, 5);

    ASSERT_TRUE(window->_prepare_and_load_file_lists(first));
    QPointer<QThread> earlier = window->imageLoaderThread_img();
    // Let some of the first series arrive, then replace it while its loader may still be reading.
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->_prepare_and_load_file_lists({path("two")}));
    EXPECT_NE(window->imageLoaderThread_img(), earlier.data());
    if (earlier) {
        ASSERT_TRUE(earlier->wait(30000));
    }
    finishBackgroundLoad();
    QCoreApplication::processEvents();

    EXPECT_EQ(window->series().imagePaths(), (QStringList{x, y}));
    ASSERT_EQ(window->series().loadedImageCount(), 2);
    for (const tessary::ImageRecord& record : window->series().records()) EXPECT_EQ(record.img.shapeText(), "(5, 3)");
    EXPECT_EQ(window->series().loadedImageCount(), 2);
    EXPECT_EQ(panel().comboBox_current_fn->count(), 2);
    EXPECT_EQ(status(), "Loading images... Finished!");
}

TEST_F(BrevantLoading, ClosingTheWindowWaitsForItsLoader)
{
    QStringList images;
    for (int i = 0; i < 30; ++i) images.append(writeImage(path(QStringLiteral("s/%1.png").arg(i, 2, 10, QLatin1Char('0'))), 32, 32));
    ASSERT_TRUE(window->_prepare_and_load_file_lists(images));
    QPointer<QThread> loader = window->imageLoaderThread_img();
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
    EXPECT_EQ(window->series().imagePaths(), QStringList{a});
    EXPECT_EQ(window->series().loadedImageCount(), 1);
    EXPECT_EQ(window->common_dir(), home.path());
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
    EXPECT_EQ(window->series().imagePaths(), QStringList{a});

    // Cancelled: nothing changes.
    prompts.onDialog = [](QDialog*) { return int(QDialog::Rejected); };
    window->onLoadImage();
    EXPECT_EQ(window->series().imagePaths(), QStringList{a});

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
        EXPECT_EQ(window->series().imagePaths(), QStringList{a});
        EXPECT_EQ(window->series().loadedImageCount(), 1);
        EXPECT_EQ(window->common_dir(), path("d"));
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
    ASSERT_EQ(window->series().loadedImageCount(), 3);
    panel().checkBox_autosave->setChecked(true);

    core::LogCapture log;
    auto expectKept = [&](const QString& base, const core::NdArray& old, int image) {
        const QString file = path("case/" + base + "_lmp.tiff");
        const host::LabelMapRead orig = host::FileIO::read_label_map(file + ".orig");
        ASSERT_TRUE(orig.maps) << base.toStdString();
        EXPECT_TRUE(orig.maps->at(0).second.equals(old));
        EXPECT_TRUE(log.contains("Tessary: Kept the earlier label-map file as " + file +
                                 ".orig: its maps do not fit the image."));
        const host::LabelMapRead now = host::FileIO::read_label_map(file);
        ASSERT_TRUE(now.maps);
        EXPECT_TRUE(now.maps->at(0).second.equals(window->series().records()[image].mask.at(0).second));
    };
    {   // labelled after the load: the pixel written into the image's map, and the edit reported
        core::NdArray map = *window->series().records()[0].mask.find("Default");
        map.at<std::uint8_t>({1, 1}) = 3;
        window->series().applyEdit(map, true);
    }
    window->onNextImage();
    EXPECT_EQ(panel().spinBox_current_idx->value(), 2);
    expectKept("a", oldA, 0);
    EXPECT_EQ(host::FileIO::read_label_map(path("case/a_lmp.tiff")).maps->at(0).second.value({1, 1}), 3.0);
    // b is only passed: its file stays as it is, and nothing is kept.
    const QByteArray bFile = [&] {
        QFile f(path("case/b_lmp.tiff"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    window->onNextImage();
    window->onPrevImage();
    EXPECT_FALSE(QFileInfo::exists(path("case/b_lmp.tiff.orig")));
    QFile f(path("case/b_lmp.tiff"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bFile);
    // Labelled, it is kept aside before its first save.
    {   // the pixel written into the image's map, and the edit reported
        core::NdArray map = *window->series().records()[1].mask.find("Default");
        map.at<std::uint8_t>({2, 2}) = 4;
        window->series().applyEdit(map, true);
    }
    window->onNextImage();
    expectKept("b", oldB, 1);
    window->onPrevImage();
    EXPECT_FALSE(QFileInfo::exists(path("case/c_lmp.tiff.orig")));

    // A second save goes over the file the first one wrote: the kept file stays, no second copy.
    window->onPrevImage();
    {   // the pixel written into the image's map, and the edit reported
        core::NdArray map = *window->series().records()[0].mask.find("Default");
        map.at<std::uint8_t>({2, 2}) = 6;
        window->series().applyEdit(map, true);
    }
    window->onNextImage();
    expectKept("a", oldA, 0);
    EXPECT_FALSE(QFileInfo::exists(path("case/a_lmp.tiff.orig.1")));
    EXPECT_EQ(window->series().records().size(), 3u);
}
