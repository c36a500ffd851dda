// Every image keeps its own reference and label maps, whichever way the series was chosen in the
// load dialog: folder scans, file selections and list files, lists of every length. Driven through
// the real dialog and window, with real files; what autosave writes is read back from disk.
#include "BrevantLoadingFixture.h"
#include "ImageRecordColumns.h"

#include "dialogs/DialogLoadImg/Dorvel.h"
#include "dialogs/DialogLoadImg/Hollent.h"
#include "panels/Jintor.h"
#include "views/Fenwix.h"
#include "core/Prompts.h"
#include "graphics/dock/Dock.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"
#include "host/plot/TessaryPlot.h"
#include "support/TestSupport.h"

#include <QGraphicsView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using loadingtest::filledMap;
using loadingtest::writeImage;

namespace {

constexpr int kHeight = 30;
constexpr int kWidth = 40;

// The label map of image `value`: zeros with `value` in its top-left 2 x 2 corner, so a map read
// back tells whose it is.
core::NdArray markedMap(std::uint8_t value)
{
    core::NdArray map(core::DType::UInt8, {kHeight, kWidth});
    for (std::int64_t r = 0; r < 2; ++r)
        for (std::int64_t c = 0; c < 2; ++c) map.at<std::uint8_t>({r, c}) = value;
    return map;
}

void writeListFile(const QString& file, const QString& text)
{
    loadingtest::writeBytes(file, text.toUtf8());
}

}  // namespace

// Images a, b, c (grey 10, 20, 30) in "imgs"; label maps for a and c only (corner 1 and 3) in
// "labels", where only pairing can find them; references ra, rb, rc (grey 101, 102, 103).
class SeriesPairing : public loadingtest::WindowInHome {
protected:
    void SetUp() override
    {
        WindowInHome::SetUp();
        for (const auto& [name, grey] : {std::pair{"a", 10}, std::pair{"b", 20}, std::pair{"c", 30}}) {
            images.append(writeImage(path(QStringLiteral("imgs/%1.png").arg(name)), kWidth, kHeight, grey));
            references.append(writeImage(path(QStringLiteral("refs/r%1.png").arg(name)), kWidth, kHeight, grey + 91));
        }
        loadingtest::writeTiffMap(path("labels/a_lmp.tiff"), markedMap(1));
        loadingtest::writeTiffMap(path("labels/c_lmp.tiff"), markedMap(3));
        scoped = std::make_unique<core::ScopedPrompts>(prompts);
    }

    // Runs the load dialog, set up by `choose` as a user would, and accepts it with OK.
    void loadThroughDialog(const std::function<void(tessary::Dorvel&)>& choose)
    {
        prompts.onDialog = [&](QDialog* dialog) {
            auto* load = qobject_cast<tessary::Dorvel*>(dialog);
            EXPECT_NE(load, nullptr);
            if (!load) return int(QDialog::Rejected);
            choose(*load);
            load->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
            return load->result();
        };
        window->onLoadImage();
        prompts.onDialog = nullptr;
        finishBackgroundLoad();
    }

    // The images as a folder scan of `folder` for "*.png".
    void chooseImageFolder(tessary::Dorvel& d, const QString& folder = "imgs")
    {
        d.ui->radioButton_im_folder->click();
        d.ui->lineEdit_filter->setText("*.png");
        d.ui->lineEdit_folder->setText(path(folder));
    }

    // A one-pixel brush dab of the current label at (x, y) of view A's image.
    void dab(int x, int y)
    {
        host::TessaryPlot* plot = window->widget_labeler_a->tessary_plot;
        QGraphicsView* view = plot->scene()->views().value(0);
        ASSERT_NE(view, nullptr);
        const QPoint at = view->mapFromScene(plot->imageItem->mapToScene(QPointF(x + 0.5, y + 0.5)));
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    testsupport::ScriptedPrompts prompts;
    std::unique_ptr<core::ScopedPrompts> scoped;
    QStringList images, references;
};

TEST_F(SeriesPairing, EveryImageEndsWithItsOwnReferenceAndLabelMap)
{
    writeListFile(path("refs-short.txt"), references.at(0) + "\n" + references.at(1) + "\n");
    writeListFile(path("refs-long.txt"), references.join("\n") + "\n" + references.at(0) + "\n");
    // A blank line among the images, and a blank entry for each image without a map.
    writeListFile(path("images.txt"), images.at(0) + "\n\n" + images.at(1) + "\n" + images.at(2) + "\n");
    writeListFile(path("maps.txt"), path("labels/a_lmp.tiff") + "\n\n\n" + path("labels/c_lmp.tiff") + "\n");

    const auto imageFolder = [&](tessary::Dorvel& d) { chooseImageFolder(d); };
    const auto imageFiles = [&](tessary::Dorvel& d) {
        d.ui->radioButton_im_explorer->click();
        prompts.answers = {images};
        d.ui->pushButton_explorer->click();
    };
    const auto imageList = [&](tessary::Dorvel& d) {
        d.ui->radioButton_im_list->click();
        d.ui->lineEdit_im_list->setText(path("images.txt"));
    };
    const auto mapFolder = [&](tessary::Dorvel& d) {
        d.ui->checkBox_lmp->setChecked(true);
        d.ui->radioButton_lmp_folder->click();
        d.ui->lineEdit_lmp_filter->setText("*.tiff");
        d.ui->lineEdit_lmp_folder->setText(path("labels"));
    };
    const auto mapFiles = [&](tessary::Dorvel& d) {
        d.ui->checkBox_lmp->setChecked(true);
        d.ui->radioButton_lmp_explorer->click();
        prompts.answers = {QStringList{path("labels/c_lmp.tiff"), path("labels/a_lmp.tiff")}};
        d.ui->pushButton_lmp_explorer->click();
    };
    const auto mapList = [&](tessary::Dorvel& d) {
        d.ui->checkBox_lmp->setChecked(true);
        d.ui->radioButton_lmp_list->click();
        d.ui->lineEdit_lmp_list->setText(path("maps.txt"));
    };
    const auto referenceList = [&](const QString& file) {
        return [this, file](tessary::Dorvel& d) {
            d.ui->checkBox_ref->setChecked(true);
            d.ui->radioButton_ref_list->click();
            prompts.answers = {path(file)};
            d.ui->pushButton_ref_list1->click();
        };
    };
    const auto noReferences = [](tessary::Dorvel&) {};

    struct Row {
        const char* name;
        std::function<void(tessary::Dorvel&)> images, maps, references;
        int referencedImages;   // images a, b, ... that have a reference in the given list
        const char* notice;     // what the status bar says about the lists ("" for nothing)
    };
    const Row rows[] = {
        {"folder scans, references shorter", imageFolder, mapFolder, referenceList("refs-short.txt"), 2,
         "Reference 1 list has 2 entries for 3 images: 1 did not match."},
        {"file selections, references longer", imageFiles, mapFiles, referenceList("refs-long.txt"), 3,
         "Reference 1 list has 4 entries for 3 images: 1 did not match."},
        {"list files with blank lines", imageList, mapList, noReferences, 0, ""},
        {"list of images, folder of maps, no references", imageList, mapFolder, noReferences, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loadThroughDialog([&](tessary::Dorvel& d) {
            row.images(d);
            row.maps(d);
            row.references(d);
        });
        ASSERT_EQ(window->series().imagePaths(), images);
        ASSERT_EQ(window->series().loadedImageCount(), 3);
        EXPECT_EQ(window->dock_b->isHidden(), row.referencedImages == 0);
        EXPECT_EQ(window->series().notice().toStdString(), row.notice);
        const std::uint8_t corner[] = {1, 0, 3};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(images.at(static_cast<qsizetype>(i)).toStdString());
            const tessary::ImageRecord& record = window->series().records()[i];
            EXPECT_TRUE(record.usable());
            EXPECT_EQ(record.img.value({5, 5}), 10.0 * static_cast<double>(i + 1));
            const bool referenced = static_cast<int>(i) < row.referencedImages;
            EXPECT_EQ(record.ref1_fn, referenced ? references.at(static_cast<qsizetype>(i)) : QString());
            EXPECT_EQ(record.ref1->value({5, 5}), referenced ? 101.0 + 10.0 * static_cast<double>(i) : 10.0 * static_cast<double>(i + 1));
            ASSERT_EQ(record.mask.keys(), QStringList{"Default"});
            EXPECT_TRUE(record.mask.at(0).second.equals(markedMap(corner[i])));
            EXPECT_FALSE(window->series().labelFileUnreadable(static_cast<int>(i)));
            EXPECT_FALSE(window->series().hasUnsavedChanges(static_cast<int>(i)));
        }
    }
}

TEST_F(SeriesPairing, AfterSteppingWithAutosaveEveryFileHoldsItsOwnImagesLabels)
{
    window->resize(1200, 900);
    window->show();
    QCoreApplication::processEvents();
    loadThroughDialog([&](tessary::Dorvel& d) {
        chooseImageFolder(d);
        d.ui->checkBox_lmp->setChecked(true);
        d.ui->radioButton_lmp_folder->click();
        d.ui->lineEdit_lmp_folder->setText(path("labels"));
    });
    ASSERT_EQ(window->series().loadedImageCount(), 3);
    window->toolbox_form->toolButton_brush->click();
    window->toolbox_form->spinBox_size->setValue(1);
    // One-pixel dabs and the maps' 2 x 2 corners are regions the clean-up would remove.
    window->toolbox_form->spinBox_filt->setValue(0);
    window->toolbox_form->spinBox_hole->setValue(0);
    panel().checkBox_autosave->setChecked(true);

    // A dab of its own on each image, stepping on with Next; Next on the last image saves it.
    const QPoint dabs[] = {{5, 5}, {15, 15}, {25, 25}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(panel().spinBox_current_idx->value(), i + 1);
        dab(dabs[i].x(), dabs[i].y());
        EXPECT_TRUE(window->series().hasUnsavedChanges(i));
        panel().pushButton_next->click();
        QCoreApplication::processEvents();
    }

    const std::uint8_t corner[] = {1, 0, 3};
    for (int i = 0; i < 3; ++i) {
        const QString file = path(QStringLiteral("imgs/%1_lmp.tiff").arg(QChar('a' + i)));
        SCOPED_TRACE(file.toStdString());
        const host::LabelMapRead read = host::FileIO::read_label_map(file);
        ASSERT_TRUE(read.maps);
        const core::NdArray& map = read.maps->at(0).second;
        EXPECT_EQ(map.value({0, 0}), corner[i]);   // the map it was loaded with
        for (int j = 0; j < 3; ++j)                // its own dab, and no other image's
            EXPECT_EQ(map.value({dabs[j].y(), dabs[j].x()}) != 0, i == j) << j;
    }
}

TEST_F(SeriesPairing, LabelMapsThatCannotBePairedRefuseTheLoadAndKeepTheSeries)
{
    ASSERT_TRUE(window->_prepare_and_load_file_lists({images.at(0)}));
    finishBackgroundLoad();
    loadingtest::writeTiffMap(path("other/first.tiff"), markedMap(5));
    loadingtest::writeTiffMap(path("other/second.tiff"), markedMap(6));
    prompts.calls.clear();
    loadThroughDialog([&](tessary::Dorvel& d) {
        chooseImageFolder(d);
        d.ui->checkBox_lmp->setChecked(true);
        d.ui->radioButton_lmp_explorer->click();
        prompts.answers = {QStringList{path("other/first.tiff"), path("other/second.tiff")}};
        d.ui->pushButton_lmp_explorer->click();
    });
    const QString refusal = "The label-map file names match none of the images, and 3 images and 2 label-map files "
                            "cannot be paired by position. Nothing was loaded.";
    ASSERT_FALSE(prompts.calls.empty());
    EXPECT_EQ(prompts.calls.back().title, "Warning");
    EXPECT_EQ(prompts.calls.back().text, refusal);
    EXPECT_EQ(status(), refusal);
    EXPECT_EQ(window->series().imagePaths(), QStringList{images.at(0)});
    EXPECT_EQ(window->series().loadedImageCount(), 1);
}

// Images ct_1, ct_2 and ct_10 with maps and references named after them ("ct_1_mask.tiff"), chosen
// as folders or in pickers: each image gets its own, not the one a sort of the names puts beside
// it, and a save writes each image's labels into its own file.
TEST_F(SeriesPairing, NamedMapsAndReferencesFromFoldersAndPickersGoToTheirOwnImages)
{
    const int numbers[] = {1, 2, 10};
    QStringList masks, refs;
    for (int n : numbers) {
        writeImage(path(QStringLiteral("ct/ct_%1.png").arg(n)), kWidth, kHeight, n);
        masks.append(path(QStringLiteral("ctmasks/ct_%1_mask.tiff").arg(n)));
        loadingtest::writeTiffMap(masks.back(), markedMap(static_cast<std::uint8_t>(n)));
        refs.append(writeImage(path(QStringLiteral("ctrefs/ct_%1_mask.png").arg(n)), kWidth, kHeight, 100 + n));
    }
    const auto partnerFolders = [&](tessary::Dorvel& d) {
        d.ui->checkBox_lmp->setChecked(true);
        d.ui->radioButton_lmp_folder->click();
        d.ui->lineEdit_lmp_filter->setText("*.tiff");
        d.ui->lineEdit_lmp_folder->setText(path("ctmasks"));
        d.ui->checkBox_ref->setChecked(true);
        d.ui->radioButton_ref_folder->click();
        d.ui->lineEdit_filter_ref1->setText("*.png");
        d.ui->lineEdit_folder_ref1->setText(path("ctrefs"));
    };
    const auto partnerPickers = [&](tessary::Dorvel& d) {
        d.ui->checkBox_lmp->setChecked(true);
        d.ui->radioButton_lmp_explorer->click();
        prompts.answers = {QStringList{masks.at(2), masks.at(0), masks.at(1)}};
        d.ui->pushButton_lmp_explorer->click();
        d.ui->checkBox_ref->setChecked(true);
        d.ui->radioButton_ref_explorer->click();
        prompts.answers = {QStringList{refs.at(1), refs.at(2), refs.at(0)}};
        d.ui->pushButton_explorer_ref1->click();
    };
    const std::pair<const char*, std::function<void(tessary::Dorvel&)>> rows[] = {
        {"folders", partnerFolders},
        {"pickers", partnerPickers},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        const auto& choosePartners = row.second;   // a name clang's lambdas can capture (a structured binding is not)
        loadThroughDialog([&](tessary::Dorvel& d) {
            chooseImageFolder(d, "ct");
            choosePartners(d);
        });
        ASSERT_EQ(window->series().loadedImageCount(), 3);
        EXPECT_EQ(window->series().notice(), "");
        const int inSeriesOrder[] = {1, 10, 2};   // ct_1, ct_10, ct_2 by code point
        for (int i = 0; i < 3; ++i) {
            const int n = inSeriesOrder[i];
            const tessary::ImageRecord& record = window->series().records()[static_cast<std::size_t>(i)];
            SCOPED_TRACE(record.img_fn.toStdString());
            ASSERT_TRUE(record.usable());
            EXPECT_EQ(record.img.value({5, 5}), n);
            ASSERT_TRUE(record.ref1);
            EXPECT_EQ(record.ref1->value({5, 5}), 100 + n);
            window->saveLabelMapsOf(i, false);
        }
        for (int n : numbers) {
            const QString file = path(QStringLiteral("ct/ct_%1_lmp.tiff").arg(n));
            SCOPED_TRACE(file.toStdString());
            const host::LabelMapRead read = host::FileIO::read_label_map(file);
            ASSERT_TRUE(read.maps);
            EXPECT_TRUE(read.maps->at(0).second.equals(markedMap(static_cast<std::uint8_t>(n))));
            ASSERT_TRUE(QFile::remove(file));
        }
    }
}

// One case loaded alone against a label folder with a subfolder per case: the case takes its own
// case's map, and the status bar names the map that paired with nothing.
TEST_F(SeriesPairing, OneCaseAgainstATreeOfCasesTakesItsOwnCasesMap)
{
    const QString image = writeImage(path("cases/case02/image.png"), kWidth, kHeight, 40);
    loadingtest::writeTiffMap(path("caselabels/case01/image_lmp.tiff"), markedMap(1));
    loadingtest::writeTiffMap(path("caselabels/case02/image_lmp.tiff"), markedMap(2));
    loadThroughDialog([&](tessary::Dorvel& d) {
        chooseImageFolder(d, "cases/case02");
        d.ui->checkBox_lmp->setChecked(true);
        d.ui->radioButton_lmp_folder->click();
        d.ui->checkBox_lmp_rec->setChecked(true);
        d.ui->lineEdit_lmp_filter->setText("*.tiff");
        d.ui->lineEdit_lmp_folder->setText(path("caselabels"));
    });
    ASSERT_EQ(window->series().imagePaths(), QStringList{image});
    const QString notice = "Label-map files paired with no image (1 of 2): case01/image_lmp.tiff.";
    EXPECT_EQ(window->series().notice(), notice);
    EXPECT_TRUE(status().endsWith(notice)) << status().toStdString();

    window->saveLabelMapsOf(0, false);
    const host::LabelMapRead read = host::FileIO::read_label_map(path("cases/case02/image_lmp.tiff"));
    ASSERT_TRUE(read.maps);
    EXPECT_TRUE(read.maps->at(0).second.equals(markedMap(2)));
}
