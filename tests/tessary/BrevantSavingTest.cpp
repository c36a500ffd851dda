// Saving the current image's label maps: file names, the three forms read back through the host
// file module, failures that must leave the file on disk whole, and choosing the save folder.
#include "BrevantLoadingFixture.h"
#include "ImageRecordColumns.h"

#include "core/LogCapture.h"
#include "host/fileio/FileIO.h"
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
        window->series().replaceSeries({recordtest::readRecord(source, core::NdArray(core::DType::UInt8, {6, 8}), maps, notes)});
        window->series().setSaveFolder(path("out"));
        QDir().mkpath(path("out"));
        panel().spinBox_current_idx->setRange(1, 1);
        window->series().setCurrentIndex(0);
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
    loadCurrent(path("img_007.png"), twoMaps(), "Poor@blurry");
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
    loadCurrent(path("scan.final.tif"), one);
    window->onSaveCurrentMap();
    core::NdArray only = *window->series().records()[0].mask.find("only");   // the same buffer
    only.at<std::uint8_t>({0, 0}) = 9;
    window->onSaveCurrentMap();
    read = host::FileIO::read_label_map(path("out/scan.final_lmp.tiff"));
    ASSERT_TRUE(read.maps);
    EXPECT_EQ(read.maps->keys(), QStringList{"only"});
    EXPECT_EQ(read.maps->find("only")->value({0, 0}), 9.0);
    EXPECT_EQ(read.maps->find("only")->value({1, 1}), 4.0);
}

TEST_F(BrevantSaving, HostFormatAndJsonRoutesFollowTheRadioText)
{
    loadCurrent(path("img.png"), twoMaps(), "notes");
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
    loadCurrent(path("img.png"), twoMaps());
    window->onSaveCurrentMap();
    const QString file = path("out/img_lmp.tiff");
    const QByteArray before = bytesOf(file);
    ASSERT_FALSE(before.isEmpty());

    recordtest::editRecord(*window, 0, [](tessary::ImageRecord& record) { record.mask.set("vessels", filledMap(5, 8, 3)); });
    window->series().setCurrentIndex(0);
    EXPECT_THROW(window->onSaveCurrentMap(), core::ValueError);
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_TRUE(window->series().records()[0].mask.find("vessels")->equals(filledMap(5, 8, 3)));
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].title, "Warning");
    EXPECT_TRUE(prompts.calls[0].text.contains("(5, 8)"));

    // Maps that normalise without loss (other element types, planes first) are saved normalised.
    core::NdArray wide(core::DType::Int16, {1, 6, 8});
    recordtest::editRecord(*window, 0, [&](tessary::ImageRecord& record) { record.mask.set("vessels", wide); });
    window->series().setCurrentIndex(0);
    window->onSaveCurrentMap();
    EXPECT_EQ(window->series().records()[0].mask.find("vessels")->shapeText(), "(6, 8)");
    EXPECT_EQ(window->series().records()[0].mask.find("vessels")->dtype(), core::DType::UInt8);
}

TEST_F(BrevantSaving, SavesNeedAFolderAndACurrentImage)
{
    loadCurrent(path("img.png"), twoMaps());
    window->series().setSaveFolder(std::nullopt);
    EXPECT_THROW(window->onSaveCurrentMap(), core::ValueError);

    // An index outside the loaded images names no image: the box goes back to the shown one, which
    // is the image a save writes.
    window->series().setSaveFolder(path("out"));
    panel().spinBox_current_idx->setRange(0, 5);
    for (int index : {0, 2}) {
        panel().spinBox_current_idx->setValue(index);
        EXPECT_EQ(panel().spinBox_current_idx->value(), 1);
        EXPECT_EQ(window->series().currentIndex(), 0);
    }
    EXPECT_TRUE(QDir(path("out")).isEmpty());

    // A save folder that does not exist yet is made; one that cannot be made (a file stands in its
    // way) fails the save, which reaches the caller.
    panel().spinBox_current_idx->setValue(1);
    window->series().setSaveFolder(path("new/folder"));
    window->onSaveCurrentMap();
    // The image's folder lies two levels above the save folder: the place says so.
    EXPECT_TRUE(QFileInfo::exists(path("new/folder/@up2/img_lmp.tiff")));
    QFile blocker(path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    window->series().setSaveFolder(path("blocked/folder"));
    EXPECT_ANY_THROW(window->onSaveCurrentMap());
}

TEST_F(BrevantSaving, ImagesOfOneNameNeverShareAFile)
{
    // One series from two folders, with a stem shared inside one of them, saved into "out": each file
    // lies at its image's place below the folder it shares with "out", under the image's stem; a
    // stem whose file holds another image's labels gives way to the whole file name.
    const QStringList series = {path("root/case01/img.png"), path("root/case02/img.bmp"), path("root/case02/img.png")};
    for (const QString& image : series) loadingtest::writeImage(image, 8, 6);
    struct Case {
        QStringList series;
        int index;
        QString file;
    };
    const Case cases[] = {
        {series, 0, "out/root/case01/img_lmp.tiff"},
        {series, 1, "out/root/case02/img_lmp.tiff"},
        {series, 2, "out/root/case02/img.png_lmp.tiff"},
        // Workspace names are not paths: kept whole, in the save folder.
        {{"ws.stack[0]", "ws.stack[1]"}, 0, "out/ws.stack[0]_lmp.tiff"},
        {{"ws.stack[0]", "ws.stack[1]"}, 1, "out/ws.stack[1]_lmp.tiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        core::LabelMapDict maps;
        maps.set("Default", filledMap(6, 8, static_cast<std::uint8_t>(c.index + 1)));
        loadCurrent(c.series.at(c.index), maps);
        std::vector<tessary::ImageRecord> records;
        for (const QString& image : c.series)
            records.push_back(recordtest::readRecord(image, core::NdArray(core::DType::UInt8, {6, 8}), maps));
        window->series().replaceSeries(std::move(records), c.series.front().startsWith("ws.") ? QString() : path("root"));
        window->saveLabelMapsOf(c.index, false);
        EXPECT_EQ(status(), "Saved 1 label map(s) to " + path(c.file));
        const host::LabelMapRead read = host::FileIO::read_label_map(path(c.file));
        ASSERT_TRUE(read.maps);
        EXPECT_EQ(read.maps->at(0).second.value({0, 0}), c.index + 1);
    }
    // img.bmp's labels are where they were saved, untouched by img.png's save; nothing was kept aside.
    EXPECT_EQ(host::FileIO::read_label_map(path("out/root/case02/img_lmp.tiff")).maps->at(0).second.value({0, 0}), 2);
    EXPECT_FALSE(QFileInfo::exists(path("out/root/case02/img_lmp.tiff.orig")));
}

TEST_F(BrevantSaving, SelectSaveFolder)
{
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);
    window->series().setSaveFolder(path("first"));
    panel().lineEdit_savefolder->setText(path("first"));

    window->onSelectSaveFolder();   // cancelled
    EXPECT_EQ(window->common_dir(), path("first"));
    EXPECT_EQ(panel().lineEdit_savefolder->text(), path("first"));

    prompts.answers.push_back(path("second"));
    window->onSelectSaveFolder();
    EXPECT_EQ(window->common_dir(), path("second"));
    EXPECT_EQ(panel().lineEdit_savefolder->text(), path("second"));
    ASSERT_EQ(prompts.calls.size(), 2u);
    EXPECT_EQ(prompts.calls[1].title, "Select the folder to save the labels");

    // Typing into the line edit does not move the save folder.
    panel().lineEdit_savefolder->setText(path("typed"));
    EXPECT_EQ(window->common_dir(), path("second"));
}

TEST_F(BrevantSaving, AFileTheMapsWereNotReadFromIsKeptBeforeASaveReplacesIt)
{
    loadCurrent(path("img.png"), twoMaps());
    QFile foreign(path("out/img_lmp.tiff"));   // written by someone else; this image never read it
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("earlier labels");
    foreign.close();

    window->onSaveCurrentMap();
    EXPECT_EQ(bytesOf(path("out/img_lmp.tiff.orig")), "earlier labels");
    EXPECT_EQ(status(), "Saved 2 label map(s) to " + path("out/img_lmp.tiff") + "; the earlier file was kept as " +
                            path("out/img_lmp.tiff.orig"));
    ASSERT_TRUE(host::FileIO::read_label_map(path("out/img_lmp.tiff")).maps);

    // The file this window wrote is replaced as it is.
    window->onSaveCurrentMap();
    EXPECT_FALSE(QFileInfo::exists(path("out/img_lmp.tiff.orig.1")));
    EXPECT_EQ(bytesOf(path("out/img_lmp.tiff.orig")), "earlier labels");
}

TEST_F(BrevantSaving, SaveAsButtonSavesTheCurrentImageNowAskingForAFolderWhenNoneIsSet)
{
    testsupport::ScriptedPrompts prompts;
    core::ScopedPrompts scoped(prompts);
    loadCurrent(path("data/img.png"), twoMaps(), "notes");
    window->series().setSaveFolder(std::nullopt);
    // Under a chosen folder, the image keeps its place below the folder the two share: chosen/data.
    panel().radioButton_vrk->setChecked(true);

    panel().pushButton->click();   // the folder question cancelled: nothing is written
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].title, "Select the folder to save the labels");
    EXPECT_FALSE(QFileInfo::exists(path("chosen/data/img_lmp.vrk")));

    QDir().mkpath(path("chosen"));
    prompts.answers.push_back(path("chosen"));
    panel().pushButton->click();   // unchanged maps are saved too: the user asked
    EXPECT_EQ(status(), "Saved current label map to " + path("chosen/data/img_lmp.vrk"));
    const host::LabelMapRead read = host::FileIO::read_label_map(path("chosen/data/img_lmp.vrk"));
    ASSERT_TRUE(read.maps);
    EXPECT_EQ(read.maps->keys(), (QStringList{"Default", "vessels"}));
    EXPECT_EQ(read.notes, "notes");

    panel().radioButton_tiff->setChecked(true);
    panel().pushButton->click();   // the folder is set now: no question
    EXPECT_EQ(prompts.calls.size(), 2u);
    EXPECT_EQ(status(), "Saved 2 label map(s) to " + path("chosen/data/img_lmp.tiff"));
}
