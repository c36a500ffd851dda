// Loading a label-map file into the current image: unique names, fit checks, notes and selection.
#include "BrevantLoadingFixture.h"
#include "ImageRecordColumns.h"

#include "panels/Jintor.h"
#include "core/LogCapture.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"
#include "support/TestSupport.h"

#include "panels/Prandel.h"

#include <QPlainTextEdit>
#include <QTest>

using loadingtest::filledMap;

namespace {

// Fills each map with one value, counting up from 1 in the order of the names, so contents tell
// the maps apart: {"Default", "vessels"} gives a Default of all 1s and a vessels of all 2s.
core::LabelMapDict mapsNamed(const QStringList& names, std::int64_t h = 4, std::int64_t w = 6)
{
    core::LabelMapDict maps;
    std::uint8_t value = 1;
    for (const QString& name : names) maps.set(name, filledMap(h, w, value++));
    return maps;
}

std::string joined(const QStringList& list) { return list.join(QStringLiteral(", ")).toStdString(); }

}  // namespace

// Each test starts with a series of one 4 by 6 image that has a single map, Default, filled with
// 1, and the notes "Good@keep". Files are then offered through scripted answers to the file
// dialog.
class BrevantLabelMapFile : public loadingtest::WindowInHome {
protected:
    void SetUp() override
    {
        WindowInHome::SetUp();
        window->series().replaceSeries({recordtest::readRecord(path("img.png"), core::NdArray(core::DType::UInt8, {4, 6}),
                                                               mapsNamed({"Default"}), "Good@keep")});
        // The series is put in place directly instead of through the loading path, so the index
        // box gets its range of one image here.
        panel().spinBox_current_idx->setRange(1, 1);
        window->series().setCurrentIndex(0);
        prompts = std::make_unique<testsupport::ScriptedPrompts>();
        scoped = std::make_unique<core::ScopedPrompts>(*prompts);
    }
    void TearDown() override
    {
        // The scope refers to the scripted prompts, so it ends first, while they and the window
        // still exist.
        scoped.reset();
        WindowInHome::TearDown();
    }

    void writeVrk(const QString& name, const core::LabelMapDict& maps, const QString& notes)
    {
        host::FileIO::write_vrk_file(path(name), host::records::vrkRecord(maps, {}, notes));
    }
    // The answer is a list because the file dialog can return several files. It is queued, so it
    // must be given before the call that opens the dialog.
    void choose(const QStringList& files) { prompts->answers.push_back(files); }
    // The notes box leaves out what comes before the first @ of the stored notes:
    // "Poor@blurry@again" shows as "blurry@again".
    QString shownNotes() const { return window->toolbox_form->plainTextEdit_notes->toPlainText(); }

    std::unique_ptr<testsupport::ScriptedPrompts> prompts;
    std::unique_ptr<core::ScopedPrompts> scoped;
};

TEST_F(BrevantLabelMapFile, MergedNamesTakeTheFirstFreeSuffixOfTheirOwnKey)
{
    struct Case {
        QStringList a, b, merged;
    };
    // A suffix is tried against the names already merged, including those just given out. In the
    // third case the file's x becomes x_1, so the file's own x_1 clashes in turn and becomes
    // x_1_1, built on its own key and not on x.
    const Case cases[] = {
        {{"Default"}, {"Default", "vessels"}, {"Default", "Default_1", "vessels"}},
        {{"Default", "Default_1"}, {"Default"}, {"Default", "Default_1", "Default_2"}},
        {{"x"}, {"x", "x_1"}, {"x", "x_1", "x_1_1"}},
        {{}, {"a"}, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.b));
        const core::LabelMapDict a = mapsNamed(c.a), b = mapsNamed(c.b);
        const core::LabelMapDict merged = window->merge_dicts_unique_keys(a, b);
        EXPECT_EQ(joined(merged.keys()), joined(c.merged));
        EXPECT_EQ(a.keys(), c.a);   // inputs unchanged
        // B's maps come after A's, the arrays themselves shared.
        EXPECT_TRUE(merged.at(c.a.size()).second.sharesBufferWith(b.at(0).second));
    }
}

TEST_F(BrevantLabelMapFile, FileMapsJoinTheImageAndTheFirstIsSelected)
{
    writeVrk("maps.vrk", mapsNamed({"Default", "vessels"}), "Poor@blurry@again");
    // Two files are chosen but only the first is loaded. The second is never written to disk, and
    // the status and log name maps.vrk alone.
    choose({path("maps.vrk"), path("ignored.vrk")});
    core::LogCapture log;
    window->onLoadLabelMap();
    EXPECT_EQ(joined(window->series().records()[0].mask.keys()), "Default, Default_1, vessels");
    EXPECT_TRUE(window->series().records()[0].mask.find("Default_1")->equals(filledMap(4, 6, 1)));
    // Notes in the file replace the image's "Good@keep" as a whole.
    EXPECT_EQ(window->series().records()[0].notes, "Poor@blurry@again");
    EXPECT_EQ(shownNotes(), "blurry@again");
    EXPECT_EQ(panel().treeWidget_maps->topLevelItemCount(), 3);
    ASSERT_EQ(panel().treeWidget_maps->selectedItems().size(), 1);
    // The selection goes to the first map that came from the file, under its new name, and not to
    // the image's own Default.
    EXPECT_EQ(panel().treeWidget_maps->selectedItems().front()->text(0), "Default_1");
    EXPECT_EQ(status(), "Loaded label map: " + path("maps.vrk"));
    EXPECT_TRUE(log.contains("Tessary: Loaded label map: " + path("maps.vrk")));
    EXPECT_EQ(prompts->calls.front().title, "Select Label Map Files");

    // A file without notes keeps the image's notes; planes-first 3-D maps fit and give plane 0.
    core::LabelMapDict planes;
    core::NdArray stack(core::DType::UInt8, {3, 4, 6});
    // Plane 0, row 1, column 1 gets the 7, so it must turn up at row 1, column 1 of the 4 by 6
    // result. Taking another plane or axis would lose it.
    stack.at<std::uint8_t>({0, 1, 1}) = 7;
    planes.set("stack", stack);
    writeVrk("planes.vrk", planes, "");
    choose({path("planes.vrk")});
    window->onLoadLabelMap();
    EXPECT_EQ(window->series().records()[0].notes, "Poor@blurry@again");
    const core::NdArray* added = window->series().records()[0].mask.find("stack");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->shapeText(), "(4, 6)");
    EXPECT_EQ(added->value({1, 1}), 7.0);
}

TEST_F(BrevantLabelMapFile, RefusalsChangeNothing)
{
    // Only the middle of the three maps has the wrong height. The file is refused as a whole, so
    // neither a nor c, which do fit, may reach the image.
    core::LabelMapDict wrong = mapsNamed({"a"});
    wrong.set("b", filledMap(5, 6, 1));
    wrong.set("c", filledMap(4, 6, 1));
    writeVrk("wrong.vrk", wrong, "x@y");
    core::LabelMapDict extraAxes;
    // The element count matches the image, 24 in both, but axes of length 1 are not dropped to
    // make a map of four axes fit.
    extraAxes.set("a", core::NdArray(core::DType::UInt8, {1, 4, 6, 1}));
    writeVrk("axes.vrk", extraAxes, "");
    QFile junk(path("junk.vrk"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a label map");
    junk.close();
    core::LabelMapDict wide;
    core::NdArray sixteenBit(core::DType::UInt16, {4, 6});
    sixteenBit.ptr<std::uint16_t>()[7] = 300;   // as a byte it would become 44
    wide.set("wide", sixteenBit);
    writeVrk("wide.vrk", wide, "");
    const QString image = window->series().records()[0].img_fn;

    struct Case {
        QString file;
        QString text;
    };
    const Case cases[] = {
        {path("wrong.vrk"), "Label map shape (5, 6) does not match image shape (4, 6)."},
        {path("axes.vrk"), "Label map shape (1, 4, 6, 1) does not match image shape (4, 6)."},
        {path("junk.vrk"), "No valid label map data found in the selected file."},
        {path("wide.vrk"), "The label map was not loaded: the label map \"wide\" of " + image +
                               " holds 300, which is no label value (labels are whole numbers from 0 to 255)."},
    };
    // Since a refusal leaves the image as it was, the cases can run one after another on the same
    // record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        core::LogCapture log;
        prompts->calls.clear();
        choose({c.file});
        window->onLoadLabelMap();
        // The first call is the file dialog and the second the warning, so exactly one box is
        // shown for each refused file.
        ASSERT_EQ(prompts->calls.size(), 2u);
        EXPECT_EQ(prompts->calls[1].title, "Warning");
        EXPECT_EQ(prompts->calls[1].text, c.text);
        EXPECT_TRUE(log.contains("Tessary: " + c.text));
        EXPECT_EQ(window->series().records()[0].mask.keys(), QStringList{"Default"});
        // For wrong.vrk this also shows that its notes "x@y" were not taken over ahead of the
        // failed shape check.
        EXPECT_EQ(window->series().records()[0].notes, "Good@keep");
    }

    // Cancelled dialog: nothing at all.
    prompts->calls.clear();
    // No answer is queued, which stands for cancelling. The one recorded call is the file dialog
    // itself, and no warning follows it.
    window->onLoadLabelMap();
    EXPECT_EQ(prompts->calls.size(), 1u);

    // No image loaded: refused before any dialog.
    window->series().clear();
    prompts->calls.clear();
    window->onLoadLabelMap();
    ASSERT_EQ(prompts->calls.size(), 1u);
    EXPECT_EQ(prompts->calls[0].text, "No image loaded. Please load an image first.");
}

// The status bar's label percentages are those of the map on screen, however it got there: a file
// loaded with the panel's button, and a map picked in the list with the mouse.
TEST_F(BrevantLabelMapFile, PercentagesFollowTheMapOnScreen)
{
    // The list must be laid out on screen for the mouse clicks below to find its rows.
    window->show();
    const auto percentages = [&] { return window->status_label_percent->text(); };
    const auto clickMapRow = [&](const QString& name) {
        tessary::Prandel* list = panel().treeWidget_maps;
        const QList<QTreeWidgetItem*> rows = list->findItems(name, Qt::MatchExactly, 0);
        // A failed assertion leaves only this lambda, not the test, so the selectedMap checks
        // after each click are what stop the test there.
        ASSERT_EQ(rows.size(), 1) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows.front()).center());
    };
    // 24 pixels: 6 of label 1 and 3 of label 2 in "lesion"; 12 of label 1 in "vessels".
    core::LabelMapDict maps;
    core::NdArray lesion(core::DType::UInt8, {4, 6});
    // Pixels 0 to 5 become 1 and 6 to 8 become 2, and the other 15 keep the array's initial value:
    // 6 / 24 is 25% and 3 / 24 is 12.5%.
    for (int k = 0; k < 9; ++k) lesion.ptr<std::uint8_t>()[k] = k < 6 ? 1 : 2;
    maps.set("lesion", lesion);
    core::NdArray vessels(core::DType::UInt8, {4, 6});
    std::fill_n(vessels.ptr<std::uint8_t>(), 12, std::uint8_t{1});
    maps.set("vessels", vessels);
    writeVrk("maps.vrk", maps, "");
    // Puts the image's own map on screen first, so the percentages have a known value to change
    // from.
    window->updateImageShow(0);
    EXPECT_EQ(percentages(), "Label 1: 100.00% | Label 2: 0.00%");   // the image's own "Default", all 1s

    choose({path("maps.vrk")});
    panel().pushButton_load_map->click();
    // Checked before the percentages, so that a wrong selection is not mistaken for a wrong count.
    ASSERT_EQ(window->series().selectedMap(), "lesion");
    EXPECT_EQ(percentages(), "Label 1: 25.00% | Label 2: 12.50%");

    clickMapRow("vessels");
    ASSERT_EQ(window->series().selectedMap(), "vessels");
    EXPECT_EQ(percentages(), "Label 1: 50.00% | Label 2: 0.00%");
    // Going back to a map shown earlier must bring its figures back too, which a text updated only
    // on loading would not do.
    clickMapRow("Default");
    ASSERT_EQ(window->series().selectedMap(), "Default");
    EXPECT_EQ(percentages(), "Label 1: 100.00% | Label 2: 0.00%");
}
