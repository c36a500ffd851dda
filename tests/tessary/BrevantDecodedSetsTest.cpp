// A series within a memory budget: sets beyond it give their pixels back and are read again, with
// the same pixels, maps and notes; maps with unsaved changes are never given back; navigation while
// the series loads and while sets are read again shows the image the index names, and edits never
// land on a map that is not the current image's.
#include "BrevantLoadingFixture.h"

#include "series/DecodedSetStore.h"
#include "panels/Jintor.h"
#include "views/Fenwix.h"
#include "core/Prompts.h"
#include "support/TestSupport.h"
#include "host/plot/TessaryPlot.h"

#include <QGraphicsView>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QTest>

#include <atomic>

using loadingtest::filledMap;
using loadingtest::writeImage;
using loadingtest::writeTiffMap;

namespace {

constexpr int kWidth = 8, kHeight = 6;

int imageValue(int i) { return 10 * i + 5; }
std::uint8_t mapValue(int i) { return static_cast<std::uint8_t>(i % 2 + 1); }

}  // namespace

class DecodedSets : public loadingtest::WindowInHome {
protected:
    void SetUp() override
    {
        WindowInHome::SetUp();
        window->toolbox_form->toolButton_brush->click();
        window->toolbox_form->spinBox_size->setValue(1);
        window->toolbox_form->spinBox_filt->setValue(0);
        window->toolbox_form->spinBox_hole->setValue(0);
    }

    // `count` images of uniform value imageValue(i), each with a label-map file of mapValue(i) and
    // notes "note i"; loaded with a budget that holds no more than the sets it must keep.
    void loadSeries(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("series/img%1").arg(i, 2, 10, QLatin1Char('0'));
            writeImage(path(name + ".png"), kWidth, kHeight, imageValue(i));
            writeTiffMap(path(name + "_lmp.tiff"), filledMap(kHeight, kWidth, mapValue(i)), QStringLiteral("note %1").arg(i));
        }
        window->series().decodedSets().setBudgetBytes(1);
        ASSERT_TRUE(window->_prepare_and_load_file_lists({path("series")}));
    }

    const tessary::ImageRecord& record(int i) { return window->series().records().at(static_cast<std::size_t>(i)); }
    host::TessaryPlot* plotA() { return window->widget_labeler_a->tessary_plot; }
    int current() const { return panel().spinBox_current_idx->value() - 1; }
    void show(int i) { panel().spinBox_current_idx->setValue(i + 1); }

    std::vector<int> decodedIndices()
    {
        std::vector<int> decoded;
        for (int i = 0; i < static_cast<int>(window->series().records().size()); ++i)
            if (!record(i).pixels_released) decoded.push_back(i);
        return decoded;
    }

    // View A shows image i: its pixels and its own map, from its files.
    void expectShown(int i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(current(), i);
        ASSERT_TRUE(plotA()->imageData);
        const core::NdArray onDisk = host::FileIO::load_image_file(record(i).img_fn);
        EXPECT_TRUE(plotA()->imageData->equals(onDisk));
        ASSERT_TRUE(plotA()->labelImageData());
        EXPECT_TRUE(plotA()->labelImageData()->equals(filledMap(kHeight, kWidth, mapValue(i))));
        EXPECT_TRUE(plotA()->labelImageData()->sharesBufferWith(*record(i).mask.find("Default")));
        EXPECT_EQ(record(i).notes, QStringLiteral("note %1").arg(i));
    }

    // A click with the brush (size 1) of label `label` at image pixel (x, y) in view A.
    void click(int x, int y, int label)
    {
        panel().treeWidget_labels->setSelectedItem(label - 1);
        QGraphicsView* view = plotA()->scene()->views().value(0);
        ASSERT_NE(view, nullptr);
        const QPoint at = view->mapFromScene(plotA()->imageItem->mapToScene(QPointF(x + 0.5, y + 0.5)));
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

// The rules of the store itself, on records as a series holds them.
TEST(DecodedSetStore, GivesBackLeastRecentlyShownFirstAndNeverUnsavedMaps)
{
    std::vector<tessary::ImageRecord> records(6);
    for (int i = 0; i < 6; ++i) {
        tessary::ImageRecord& r = records[static_cast<std::size_t>(i)];
        r.img_fn = QStringLiteral("img%1").arg(i);
        r.loaded = true;
        r.img = filledMap(10, 10, 1);
        r.ref1 = r.ref2 = r.ref3 = r.img;   // the image itself: counted once
        r.mask.set("Default", filledMap(10, 10, 0));
        r.notes = QStringLiteral("n%1").arg(i);
    }
    EXPECT_EQ(tessary::decodedBytes(records[0]), 200);
    records[4].unsaved_changes = true;

    tessary::DecodedSetStore store;
    store.setBudgetBytes(5 * 200);
    store.reset(records.size());
    store.noteShown(5);
    store.noteShown(1);
    // Never shown (0, 2, 3) go first, farthest from the anchor first; 4 holds unsaved changes.
    EXPECT_EQ(store.fit(records, 1, {0, 1, 2}), (std::vector<int>{3}));
    store.setBudgetBytes(0);
    EXPECT_EQ(store.fit(records, 0, {1}), (std::vector<int>{2, 0, 5}));
    EXPECT_FALSE(records[4].pixels_released);
    EXPECT_TRUE(records[4].mask.find("Default"));
    EXPECT_FALSE(tessary::releaseDecodedSet(records[4]));

    // Read again: pixels and maps come back, notes and marks stay as they were.
    tessary::ImageRecord reread;
    reread.img_fn = "img3";
    reread.loaded = true;
    reread.img = filledMap(10, 10, 7);
    reread.mask.set("Default", filledMap(10, 10, 2));
    reread.notes = "from the file";
    reread.label_file_problem = "";
    records[3].label_file_problem = "it holds no label maps";
    EXPECT_FALSE(tessary::adoptRereadSet(records[3], [&] { auto other = reread; other.img_fn = "img2"; return other; }()));
    EXPECT_TRUE(records[3].pixels_released);
    ASSERT_TRUE(tessary::adoptRereadSet(records[3], reread));
    EXPECT_TRUE(records[3].img.equals(filledMap(10, 10, 7)));
    EXPECT_TRUE(records[3].mask.find("Default")->equals(filledMap(10, 10, 2)));
    EXPECT_EQ(records[3].notes, "n3");
    EXPECT_EQ(records[3].label_file_problem, "it holds no label maps");
    EXPECT_FALSE(tessary::adoptRereadSet(records[3], reread));   // it holds its pixels already

    // An image that cannot be read this time leaves the record as it was.
    reread.img_fn = "img2";
    reread.load_failure = "Could not read img2: gone";
    EXPECT_FALSE(tessary::adoptRereadSet(records[2], reread));
    EXPECT_TRUE(records[2].pixels_released);
}

TEST(DecodedSetStore, BudgetFromTheEnvironmentOrAQuarterOfMemory)
{
    const QByteArray old = qgetenv("TESSARY_CACHE_MB");
    qputenv("TESSARY_CACHE_MB", "3");
    EXPECT_EQ(tessary::decodedSetBudgetBytes(), 3 * 1024 * 1024);
    for (const char* ignored : {"", "0", "-5", "lots"}) {
        qputenv("TESSARY_CACHE_MB", ignored);
        EXPECT_GE(tessary::decodedSetBudgetBytes(), std::int64_t{1024} * 1024 * 1024) << ignored;
    }
    if (old.isNull()) qunsetenv("TESSARY_CACHE_MB");
    else qputenv("TESSARY_CACHE_MB", old);
}

TEST_F(DecodedSets, AGivenBackSetIsReadAgainWithTheSamePixelsMapsAndNotes)
{
    loadSeries(8);
    finishBackgroundLoad();
    ASSERT_EQ(window->series().loadedImageCount(), 8);
    // Every set was read and checked; only the shown one and its neighbour kept their pixels.
    EXPECT_EQ(decodedIndices(), (std::vector<int>{0, 1}));
    for (int i = 2; i < 8; ++i) {
        EXPECT_TRUE(record(i).img.size() == 0) << i;
        EXPECT_TRUE(record(i).mask.empty()) << i;
        EXPECT_EQ(record(i).notes, QStringLiteral("note %1").arg(i)) << i;
    }
    expectShown(0);

    // A jump to a given-back image: the views keep the old one until it has been read.
    show(5);
    EXPECT_EQ(status(), "Loading image 6 ...");
    EXPECT_TRUE(plotA()->imageData->equals(host::FileIO::load_image_file(record(0).img_fn)));
    finishSetReads();
    expectShown(5);
    EXPECT_EQ(decodedIndices(), (std::vector<int>{4, 5, 6}));
    EXPECT_FALSE(window->series().hasUnsavedChanges(5));

    // Next shows the neighbour read ahead at once, and reads the one after it.
    panel().pushButton_next->click();
    expectShown(6);
    finishSetReads();
    EXPECT_EQ(decodedIndices(), (std::vector<int>{5, 6, 7}));
}

TEST_F(DecodedSets, AMapWithUnsavedChangesIsNeverGivenBack)
{
    testsupport::ScriptedPrompts prompts;
    const core::ScopedPrompts scoped(prompts);
    loadSeries(8);
    finishBackgroundLoad();
    show(1);
    finishSetReads();
    click(3, 2, 1);   // its map is all 2
    ASSERT_TRUE(window->series().hasUnsavedChanges(1));

    // However far the budget reaches, the edited set keeps its image and maps, edit included; only
    // the sets read around the current image keep theirs besides.
    window->series().fitDecodedSets(6);
    const std::vector<int> decoded = decodedIndices();
    EXPECT_NE(std::find(decoded.begin(), decoded.end(), 1), decoded.end());
    for (int i : decoded) EXPECT_LE(std::abs(i - 1), 1) << i;
    tessary::ImageRecord copy = record(1);
    EXPECT_FALSE(tessary::releaseDecodedSet(copy));
    EXPECT_EQ(record(1).mask.find("Default")->value({2, 3}), 1);
    EXPECT_TRUE(plotA()->labelImageData()->sharesBufferWith(*record(1).mask.find("Default")));

    // Leaving it far behind, the user is asked and saves it; only then may it go.
    panel().checkBox_autosave->setChecked(false);
    prompts.answers.push_back(int(QMessageBox::Save));
    show(6);
    finishSetReads();
    expectShown(6);
    EXPECT_FALSE(window->series().hasUnsavedChanges(1));
    const host::LabelMapRead read = host::FileIO::read_label_map(record(1).mask_fn);
    ASSERT_TRUE(read.maps);
    EXPECT_EQ(read.maps->at(0).second.value({2, 3}), 1);
    EXPECT_EQ(read.maps->at(0).second.value({0, 0}), mapValue(1));
    EXPECT_TRUE(record(1).pixels_released);

    // Back again: read from its file, with the edit.
    show(1);
    finishSetReads();
    ASSERT_EQ(current(), 1);
    ASSERT_TRUE(plotA()->labelImageData());
    EXPECT_EQ(plotA()->labelImageData()->value({2, 3}), 1);
    EXPECT_EQ(plotA()->labelImageData()->value({0, 0}), mapValue(1));
    EXPECT_FALSE(window->series().hasUnsavedChanges(1));
    EXPECT_TRUE(prompts.answers.empty());
}

// Reads of given-back sets that are slow to end: each waits for the test to let it go.
class GatedReads : public DecodedSets {
protected:
    void gateReads()
    {
        tessary::ImageSetReaders readers = *window->series().setReaders();
        auto gate = gate_;
        const auto readImage = readers.readImage;
        readers.readImage = [gate, readImage](const QString& file) {
            gate->acquire();
            return readImage(file);
        };
        window->series().setSetReaders(readers);
    }
    void release(int reads) { gate_->release(reads); }
    // A read still held would keep the window's destruction waiting.
    void TearDown() override
    {
        release(1000);
        DecodedSets::TearDown();
    }

    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>(0);
};

TEST_F(GatedReads, NavigationWhileReadsAreInFlightShowsTheImageTheIndexNames)
{
    loadSeries(8);
    finishBackgroundLoad();
    gateReads();
    show(3);
    EXPECT_EQ(status(), "Loading image 4 ...");
    // While 3 is being read, the views show image 1 and refuse its edits: its map is not the current image's.
    const core::NdArray before = plotA()->labelImageData()->copy();
    click(1, 1, 2);
    EXPECT_TRUE(plotA()->labelImageData()->equals(before));
    EXPECT_EQ(status(), "Image 4 is still loading; painting waits until it is shown.");
    // Notes cannot be typed for it either: they would belong to no image.
    QPlainTextEdit* notes = window->toolbox_form->plainTextEdit_notes;
    EXPECT_TRUE(notes->isReadOnly());
    QTest::keyClicks(notes, QStringLiteral("typed while loading"));
    EXPECT_FALSE(notes->toPlainText().contains(QStringLiteral("typed while loading")));
    EXPECT_FALSE(window->series().hasUnsavedChanges(0));
    EXPECT_FALSE(window->series().hasUnsavedChanges(3));
    // Nor is anything saved for it, or loaded into it, until it is shown.
    const QByteArray file3 = [&] {
        QFile f(record(3).mask_fn);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    window->onSaveCurrentMap();
    EXPECT_EQ(status(), "The image is still loading: nothing to save yet.");
    QFile f3(record(3).mask_fn);
    ASSERT_TRUE(f3.open(QIODevice::ReadOnly));
    EXPECT_EQ(f3.readAll(), file3);
    testsupport::ScriptedPrompts prompts;
    const core::ScopedPrompts scoped(prompts);
    prompts.answers.push_back(QStringList{record(5).mask_fn});
    window->onLoadLabelMap();
    ASSERT_FALSE(prompts.calls.empty());
    EXPECT_EQ(prompts.calls.back().text, "The image is still loading. No label map can be loaded into it yet.");
    EXPECT_TRUE(record(3).pixels_released);
    EXPECT_TRUE(record(3).mask.empty());

    auto reading = [&] {
        return window->series().threads().indicesBeingRead();
    };
    // The image to show is read, with the one behind it and (as deep as the budget holds: here one)
    // the one ahead in the direction of travel.
    EXPECT_EQ(reading(), (std::vector<int>{2, 3, 4}));

    // Next while 3 is still being read: the read of 2 is cut off, 5 is read ahead; then a jump far
    // away cuts off everything but what lies around the image jumped to.
    panel().pushButton_next->click();
    ASSERT_EQ(current(), 4);
    EXPECT_EQ(status(), "Loading image 5 ...");
    EXPECT_EQ(reading(), (std::vector<int>{3, 4, 5}));
    show(7);
    EXPECT_EQ(reading(), (std::vector<int>{6, 7}));   // 7 is the last image
    release(1000);
    finishSetReads();
    expectShown(7);
    // What the cut-off reads delivered landed nowhere.
    EXPECT_TRUE(record(3).pixels_released);
    EXPECT_TRUE(record(4).pixels_released);
    EXPECT_FALSE(window->series().hasUnsavedChanges(0));

    // Its neighbour was read once it was shown: Previous shows it at once.
    EXPECT_FALSE(record(6).pixels_released);
    panel().pushButton_prev->click();
    expectShown(6);
    EXPECT_FALSE(notes->isReadOnly());
}

TEST_F(DecodedSets, NavigationDuringTheBackgroundLoadShowsTheImageTheIndexNames)
{
    loadSeries(10);
    auto* loader = qobject_cast<tessary::ImageLoaderThread*>(window->imageLoaderThread_img());
    ASSERT_NE(loader, nullptr);
    // Right after the window has taken set k + 2: jumps to a set given back, then to a neighbour.
    QObject probe;
    std::vector<int> jumps;
    QObject::connect(loader, &tessary::ImageLoaderThread::images_loaded, &probe, [&](int k, const tessary::ImageRecord&) {
        if (k == 4) {   // image 6 is in; 3 and 4 were given back on arrival
            EXPECT_TRUE(record(3).pixels_released);
            show(3);
            jumps.push_back(current());
        }
        if (k == 6) {
            panel().pushButton_next->click();
            jumps.push_back(current());
        }
    });
    finishBackgroundLoad();
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    finishSetReads();
    EXPECT_EQ(jumps, (std::vector<int>{3, 4}));
    EXPECT_EQ(window->series().loadedImageCount(), 10);
    expectShown(4);
}
