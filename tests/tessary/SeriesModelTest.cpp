// The series model's rules on its own, without a window: an edit is bound to its image when it
// starts and marks that image whatever is current by its last step; edits of an image being read or
// of a series since replaced are refused; the model is used on its own thread only.
#include "series/SeriesModel.h"

#include "ImageRecordColumns.h"

#include "core/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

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

    // A step that arrives after the image changed still lands on the image the edit was bound to.
    model.setCurrentIndex(0);
    model.selectMap(QStringLiteral("Vessels"));
    core::NdArray vessels = mapOf(model, 0, QStringLiteral("Vessels"));
    ASSERT_EQ(model.beginEdit(vessels), tessary::EditRefusal::None);
    const bool wasMarked = model.hasUnsavedChanges(0);
    EXPECT_EQ(model.applyEdit(vessels, false), 0);
    EXPECT_EQ(wasMarked, model.hasUnsavedChanges(0));
    EXPECT_FALSE(model.hasUnsavedChanges(1));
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
    EXPECT_DEATH(std::thread([&] { model.setNotes(0, QStringLiteral("from a worker")); }).join(),
                 "the series model was used off the GUI thread");
}
