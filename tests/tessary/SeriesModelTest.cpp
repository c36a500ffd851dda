// The series model's rules on its own, without a window: an edit is bound to its image when it
// starts and marks that image whatever is current by its last step; edits of an image being read or
// of a series since replaced are refused; sets read off the GUI thread land on their own records,
// from the loader or read the model still waits for, and no sooner than it takes them; the model is
// used on its own thread only.
#include "series/SeriesModel.h"

#include "ImageRecordColumns.h"

#include "series/DecodedSetStore.h"
#include "series/ImageLoaderThread.h"
#include "series/SeriesThreads.h"
#include "support/TestSupport.h"

#include "core/LogCapture.h"

#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

core::NdArray zeros() { return core::NdArray(core::DType::UInt8, {4, 5}); }

std::vector<tessary::ImageRecord> twoImages()
{
    std::vector<tessary::ImageRecord> records;
    for (const char* name : {"/a.png", "/b.png"}) {
        core::LabelMapDict maps;
        maps.set(QStringLiteral("Default"), zeros());
        maps.set(QStringLiteral("Vessels"), zeros());
        records.push_back(recordtest::readRecord(QString::fromLatin1(name), zeros(), maps));
    }
    return records;
}

core::NdArray mapOf(const tessary::SeriesModel& model, int index, const QString& name = QStringLiteral("Default"))
{
    return *model.records().at(static_cast<std::size_t>(index)).mask.find(name);
}

}  // namespace

TEST(SeriesModel, AnEditMarksTheImageItStartedOnWhateverIsCurrentByItsLastStep)
{
    tessary::SeriesModel model;
    model.replaceSeries(twoImages());
    model.setCurrentIndex(0);
    EXPECT_EQ(model.selectedMap(), QStringLiteral("Default"));
    core::NdArray first = mapOf(model, 0);
    ASSERT_EQ(model.beginEdit(first), tessary::EditRefusal::None);
    EXPECT_TRUE(model.hasOpenEdits());

    // The holder of the stroke makes its last step when asked, before the current image changes.
    int ended = 0;
    QObject::connect(&model, &tessary::SeriesModel::openEditsMustEnd, [&] {
        ++ended;
        EXPECT_EQ(model.currentIndex(), 0);
        first.at<std::uint8_t>({1, 1}) = 3;
        EXPECT_EQ(model.applyEdit(first, true), 0);
    });
    model.setCurrentIndex(1);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(model.hasOpenEdits());
    EXPECT_EQ(model.imagesWithUnsavedChanges(), std::vector<int>{0});

    // A holder that did not end its edit when asked: its steps that come after the image changed
    // still land on the image the edit started on, never on the one current by then.
    QObject::disconnect(&model, &tessary::SeriesModel::openEditsMustEnd, nullptr, nullptr);
    model.setCurrentIndex(0);
    model.selectMap(QStringLiteral("Vessels"));
    core::NdArray vessels = mapOf(model, 0, QStringLiteral("Vessels"));
    ASSERT_EQ(model.beginEdit(vessels), tessary::EditRefusal::None);
    model.setCurrentIndex(1);
    ASSERT_FALSE(model.hasUnsavedChanges(1));
    vessels.at<std::uint8_t>({2, 2}) = 1;
    EXPECT_EQ(model.applyEdit(vessels, false), 0);
    EXPECT_EQ(model.applyEdit(vessels, true), 0);
    EXPECT_EQ(model.imagesWithUnsavedChanges(), std::vector<int>{0});
}

TEST(SeriesModel, EditsOfAnotherMapAnImageBeingReadOrAReplacedSeriesAreRefused)
{
    tessary::SeriesModel model;
    model.replaceSeries(twoImages());
    model.setCurrentIndex(0);
    // Another image's map, or a map of the current image that is not selected.
    EXPECT_EQ(model.beginEdit(mapOf(model, 1)), tessary::EditRefusal::NotCurrentMap);
    EXPECT_EQ(model.beginEdit(mapOf(model, 0, QStringLiteral("Vessels"))), tessary::EditRefusal::NotCurrentMap);
    EXPECT_EQ(model.beginEdit(zeros()), tessary::EditRefusal::NotCurrentMap);

    // An image whose pixels were given back is being read: nothing of it is shown to edit.
    std::vector<tessary::ImageRecord> records = twoImages();
    records[1].pixels_released = true;
    records[1].mask = core::LabelMapDict();
    const core::NdArray shownBefore = records[0].mask.at(0).second;
    model.replaceSeries(std::move(records));
    model.setCurrentIndex(1);
    EXPECT_EQ(model.beginEdit(shownBefore), tessary::EditRefusal::ImageLoading);

    // An edit bound in a series since replaced marks nothing in the new one, and says so.
    model.replaceSeries(twoImages());
    model.setCurrentIndex(0);
    const core::NdArray old = mapOf(model, 0);
    ASSERT_EQ(model.beginEdit(old), tessary::EditRefusal::None);
    model.replaceSeries(twoImages());
    core::LogCapture log;
    EXPECT_EQ(model.applyEdit(old, true), std::nullopt);
    EXPECT_TRUE(model.imagesWithUnsavedChanges().empty());
    EXPECT_TRUE(log.contains("Tessary: An edit of a label map that no image holds was not stored."));
}

TEST(SeriesModelDeathTest, IsUsedOnItsOwnThreadOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    tessary::SeriesModel model;
    model.replaceSeries(twoImages());
    // Every call that changes the model or hands out what it owns for change.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"setNotes", [&] { model.setNotes(0, QStringLiteral("from a worker")); }},
        {"readSetsAround", [&] { model.readSetsAround(0); }},
        {"fitDecodedSets", [&] { model.fitDecodedSets(0); }},
        {"endOpenEdits", [&] { model.endOpenEdits(); }},
        {"setSaveFolder", [&] { model.setSaveFolder(QStringLiteral("/elsewhere")); }},
        {"setSetReaders", [&] { model.setSetReaders(std::nullopt); }},
        {"threads", [&] { model.threads(); }},
        {"decodedSets", [&] { model.decodedSets(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_DEATH(std::thread(call).join(), "the series model was used off the GUI thread");
    }
}

namespace {

// Records holding only their paths, as a load starts with them.
std::vector<tessary::ImageRecord> unreadImages(int count)
{
    std::vector<tessary::ImageRecord> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) records[static_cast<std::size_t>(i)].img_fn = QStringLiteral("/series/%1.png").arg(i);
    return records;
}

int indexOf(const QString& path) { return path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt(); }

// Readers whose every image is 4 x 5 pixels of `mark`, without label-map files. Each read of image
// i calls `onRead(i)` (on the reading thread) first.
tessary::ImageSetReaders markedReaders(std::uint8_t mark, std::function<void(int)> onRead = {})
{
    tessary::ImageSetReaders readers;
    readers.readImage = [mark, onRead](const QString& path) {
        if (onRead) onRead(indexOf(path));
        core::NdArray image = zeros();
        image.asMat().setTo(mark);
        return image;
    };
    readers.readLabelMaps = [](const QString&) { return tessary::ImageSetReaders::LabelMaps{}; };
    return readers;
}

double markOf(const tessary::SeriesModel& model, int index)
{
    const tessary::ImageRecord& record = model.records().at(static_cast<std::size_t>(index));
    return record.img.size() ? record.img.value({0, 0}) : -1.0;
}

void finishLoad(tessary::SeriesModel& model)
{
    QSignalSpy finished(&model, &tessary::SeriesModel::loadFinished);
    ASSERT_TRUE(testsupport::serveEventsUntil([&] { return finished.count() > 0; }));
}

}  // namespace

// The series loader hands over at most two sets the model has not taken yet, and decodes ahead of
// them no more than an eighth of the budget; what it hands over arrives in order.
TEST(SeriesModelLoading, TheLoaderRunsAtMostTwoSetsAndAnEighthOfTheBudgetAheadOfTheModel)
{
    tessary::SeriesModel model;
    model.decodedSets().setBudgetBytes(std::int64_t{8} << 20);
    model.replaceSeries(unreadImages(8));
    std::atomic<int> taken{0}, aheadOfTheModel{0};
    QObject::connect(&model, &tessary::SeriesModel::recordLoaded, [&](int) { ++taken; });
    // Set i is read only once i - 2 sets were taken: the two before it may wait for the model,
    // handed over, and no more.
    model.loadSeries(markedReaders(1, [&](int i) {
        if (i - taken.load() > 2) aheadOfTheModel = i;
    }));
    const auto* loader = qobject_cast<const tessary::ImageLoaderThread*>(model.threads().seriesLoader());
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->undeliveredLimit(), 2);
    EXPECT_EQ(loader->readAheadBytes(), std::int64_t{1} << 20);   // an eighth of 8 MB
    finishLoad(model);
    EXPECT_EQ(aheadOfTheModel.load(), 0);
    EXPECT_EQ(taken.load(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(markOf(model, i), 1.0) << i;
}

// Sets a loader handed over before a new load retired it wait in the queue; they never land, not
// even on the same images loaded again.
TEST(SeriesModelLoading, SetsOfARetiredLoaderNeverLandInTheSeriesAfterIt)
{
    tessary::SeriesModel model;
    model.replaceSeries(unreadImages(4));
    QSemaphore read;
    model.loadSeries(markedReaders(1, [&](int) { read.release(); }));
    // The third set is read once the first two were handed over: they are queued now.
    ASSERT_TRUE(read.tryAcquire(3, 30000));
    model.replaceSeries(unreadImages(4));
    model.loadSeries(markedReaders(2));
    core::LogCapture log;
    finishLoad(model);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(markOf(model, i), 2.0) << i;
    EXPECT_FALSE(log.contains("does not belong to this series"));
}

// A set lands only on a record that waits for it: a second load of the series takes nothing over
// the sets already taken, edits included.
TEST(SeriesModelLoading, ASetNeverLandsOnARecordThatHoldsOneAlready)
{
    tessary::SeriesModel model;
    model.replaceSeries(unreadImages(3));
    model.loadSeries(markedReaders(1));
    finishLoad(model);
    ASSERT_TRUE(model.setNotes(1, QStringLiteral("mine")));
    core::LogCapture log;
    model.loadSeries(markedReaders(2));
    finishLoad(model);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(markOf(model, i), 1.0) << i;
    EXPECT_EQ(model.records()[1].notes, QStringLiteral("mine"));
    EXPECT_EQ(model.imagesWithUnsavedChanges(), std::vector<int>{1});
    EXPECT_TRUE(log.contains("does not belong to this series"));
}

// A read of a given-back set that was cut off delivers nothing, even when it had delivered already
// and a newer read of the same image is under way: only the read the model still waits for lands.
TEST(SeriesModelLoading, OnlyTheReadOfASetTheModelStillWaitsForLands)
{
    tessary::SeriesModel model;
    model.decodedSets().setBudgetBytes(1);
    model.replaceSeries(unreadImages(8));
    model.loadSeries(markedReaders(1));
    finishLoad(model);
    model.setCurrentIndex(3);
    ASSERT_TRUE(model.records()[3].pixels_released);
    auto readsEnded = [&] {
        for (int i : model.threads().indicesBeingRead()) {
            QThread* read = model.threads().setReadLoader(i);
            if (read && !read->wait(30000)) return false;
        }
        return true;
    };
    // Reads of 2, 3 and 4 deliver (their sets wait in the queue), then are cut off by a move away
    // and back; the reads started then see other files.
    model.readSetsAround(3);
    EXPECT_EQ(model.threads().indicesBeingRead(), (std::vector<int>{2, 3, 4}));
    ASSERT_TRUE(readsEnded());
    model.readSetsAround(6);
    model.setSetReaders(markedReaders(2));
    model.readSetsAround(3);
    ASSERT_TRUE(testsupport::serveEventsUntil([&] { return model.threads().indicesBeingRead().empty(); }));
    for (int i : {2, 3, 4}) EXPECT_EQ(markOf(model, i), 2.0) << i;
}
