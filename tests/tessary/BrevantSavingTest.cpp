// Saving the current image's label maps: file names, the three forms read back through the host
// file module, failures that must leave the file on disk whole, and choosing the save folder.
#include "BrevantLoadingFixture.h"
#include "ImageRecordColumns.h"

#include "core/LogCapture.h"
#include "host/FileIO.h"
#include "support/TestSupport.h"

#include <QRadioButton>
#include <QStatusBar>

using loadingtest::filledMap;

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class BrevantSaving : public loadingtest::WindowInHome {
protected:
    // One loaded image `source` of 6 x 8 with `maps`, shown as image 1; saves go to "out".
    void loadCurrent(const QString& source, const core::LabelMapDict& maps, const QString& notes = {})
    {
        window->image_records = {recordtest::readRecord(source, core::NdArray(core::DType::UInt8, {6, 8}), maps, notes)};
        window->common_dir = path("out");
        QDir().mkpath(path("out"));
        panel().spinBox_current_idx->setRange(1, 1);
        panel().spinBox_current_idx->setValue(1);
    }

    core::LabelMapDict twoMaps() const
    {
        core::LabelMapDict maps;
        maps.set("Default", filledMap(6, 8, 1));
        maps.set("vessels", filledMap(6, 8, 2));
        return maps;
    }
};

TEST_F(BrevantSaving, TiffOfOneMapOrAStackReadsBack)
{
    core::LogCapture log;
    loadCurrent("/data/case01/img_007.png", twoMaps(), "Poor@blurry");
    window->onSaveCurrentMap(false);
    const QString file = path("out/img_007_lmp.tiff");
    EXPECT_EQ(status(), "Saved 2 label map(s) to " + file);
    EXPECT_TRUE(log.contains("Tessary: Saved 2 label map(s) to " + file + " - Maps: Default, vessels"));
    host::LabelMapRead read = host::FileIO::read_label_map(file);
    ASSERT_TRUE(read.maps);
    EXPECT_EQ(read.maps->keys(), (QStringList{"Default", "vessels"}));
    EXPECT_TRUE(read.maps->find("vessels")->equals(filledMap(6, 8, 2)));
    EXPECT_EQ(read.notes, "Poor@blurry");

    // One map, a name with several dots: scan.final_lmp.tiff, replaced by a second save.
    core::LabelMapDict one;
    one.set("only", filledMap(6, 8, 4));
    loadCurrent("/data/scan.final.tif", one);
    window->onSaveCurrentMap();
    window->image_records[0].mask.find("only")->at<std::uint8_t>({0, 0}) = 9;
    window->onSaveCurrentMap();
    read = host::FileIO::read_label_map(path("out/scan.final_lmp.tiff"));
    ASSERT_TRUE(read.maps);
    EXPECT_EQ(read.maps->keys(), QStringList{"only"});
    EXPECT_EQ(read.maps->find("only")->value({0, 0}), 9.0);
    EXPECT_EQ(read.maps->find("only")->value({1, 1}), 4.0);
}

TEST_F(BrevantSaving, HostFormatAndJsonRoutesFollowTheRadioText)
{
    loadCurrent("/data/img.png", twoMaps(), "notes");
    struct Case {
        QString radioText;
        bool isSaveVrk;
        QString fileName;
    };
    const Case cases[] = {
        {".vrk", true, "img_lmp.vrk"},
        {".json", true, "img_ungradable.json"},
        {".json", false, "img_lmp.tiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        panel().radioButton_vrk->setText(c.radioText);
        window->onSaveCurrentMap(c.isSaveVrk);
        const QString file = path("out/" + c.fileName);
        if (c.isSaveVrk) {
            EXPECT_EQ(status(), "Saved current label map to " + file);
        }
        const host::LabelMapRead read = host::FileIO::read_label_map(file);
        ASSERT_TRUE(read.maps);
        EXPECT_EQ(read.maps->keys(), (QStringList{"Default", "vessels"}));
        EXPECT_EQ(read.notes, "notes");
    }
    // The host format carries the whole label list as well.
    const core::Value record = host::FileIO::read_vrk_file(path("out/img_lmp.vrk"));
    const core::Value* labels = record.item(QStringLiteral("tessary"))->item(QStringLiteral("labels"));
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->list()->size(), window->label_list.size());
}

TEST_F(BrevantSaving, AMapThatDoesNotFitIsNeverWrittenAsZeros)
{
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);
    loadCurrent("/data/img.png", twoMaps());
    window->onSaveCurrentMap();
    const QString file = path("out/img_lmp.tiff");
    const QByteArray before = bytesOf(file);
    ASSERT_FALSE(before.isEmpty());

    window->image_records[0].mask.set("vessels", filledMap(5, 8, 3));
    EXPECT_THROW(window->onSaveCurrentMap(), core::ValueError);
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_TRUE(window->image_records[0].mask.find("vessels")->equals(filledMap(5, 8, 3)));
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].title, "Warning");
    EXPECT_TRUE(prompts.calls[0].text.contains("(5, 8)"));

    // Maps that normalise without loss (other element types, planes first) are saved normalised.
    core::NdArray wide(core::DType::Int16, {1, 6, 8});
    window->image_records[0].mask.set("vessels", wide);
    window->onSaveCurrentMap();
    EXPECT_EQ(window->image_records[0].mask.find("vessels")->shapeText(), "(6, 8)");
    EXPECT_EQ(window->image_records[0].mask.find("vessels")->dtype(), core::DType::UInt8);
}

TEST_F(BrevantSaving, SavesNeedAFolderAndACurrentImage)
{
    loadCurrent("/data/img.png", twoMaps());
    window->common_dir.reset();
    EXPECT_THROW(window->onSaveCurrentMap(), core::ValueError);

    // Index outside the loaded images: nothing happens.
    window->common_dir = path("out");
    panel().spinBox_current_idx->setRange(0, 5);
    for (int index : {0, 2}) {
        panel().spinBox_current_idx->setValue(index);
        window->onSaveCurrentMap();
    }
    EXPECT_TRUE(QDir(path("out")).isEmpty());

    // A folder that does not exist: the writer's error reaches the caller.
    panel().spinBox_current_idx->setValue(1);
    window->common_dir = path("missing");
    EXPECT_ANY_THROW(window->onSaveCurrentMap());
}

TEST_F(BrevantSaving, ImagesOfOneNameNeverShareAFile)
{
    core::LabelMapDict maps;
    maps.set("Default", filledMap(6, 8, 1));
    loadingtest::writeImage(path("out/case01/img.png"), 8, 6);
    loadingtest::writeImage(path("out/case02/img.png"), 8, 6);
    loadingtest::writeImage(path("elsewhere/scan.png"), 8, 6);
    struct Case {
        QString source;
        QString file;
    };
    const Case cases[] = {
        // Workspace names are not paths: kept whole.
        {"ws.stack[0]", "out/ws.stack[0]_lmp.tiff"},
        {"ws.stack[1]", "out/ws.stack[1]_lmp.tiff"},
        // Images below the save folder (a series from several folders) save beside themselves.
        {path("out/case01/img.png"), "out/case01/img_lmp.tiff"},
        {path("out/case02/img.png"), "out/case02/img_lmp.tiff"},
        // Images outside it save into it.
        {path("elsewhere/scan.png"), "out/scan_lmp.tiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        loadCurrent(c.source, maps);
        window->onSaveCurrentMap();
        EXPECT_TRUE(QFile::exists(path(c.file)));
        EXPECT_EQ(status(), "Saved 1 label map(s) to " + path(c.file));
    }
}

TEST_F(BrevantSaving, SelectSaveFolder)
{
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);
    window->common_dir = path("first");
    panel().lineEdit_savefolder->setText(path("first"));

    window->onSelectSaveFolder();   // cancelled
    EXPECT_EQ(window->common_dir, path("first"));
    EXPECT_EQ(panel().lineEdit_savefolder->text(), path("first"));

    prompts.answers.push_back(path("second"));
    window->onSelectSaveFolder();
    EXPECT_EQ(window->common_dir, path("second"));
    EXPECT_EQ(panel().lineEdit_savefolder->text(), path("second"));
    ASSERT_EQ(prompts.calls.size(), 2u);
    EXPECT_EQ(prompts.calls[1].title, "Select the folder to save the labels");

    // Typing into the line edit does not move the save folder.
    panel().lineEdit_savefolder->setText(path("typed"));
    EXPECT_EQ(window->common_dir, path("second"));
}
