// The model's move to an image on its own, with a leave policy the test answers: open edits end
// before anything is settled; a refused settling moves nothing and reads nothing; an accepted one
// makes the image current and starts the reads around it; once the image is on screen, the sets
// beyond the budget give their pixels back.
#include "series/SeriesModel.h"

#include "ImageRecordColumns.h"
#include "series/DecodedSetStore.h"
#include "series/LeavePolicy.h"
#include "series/SeriesThreads.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

constexpr int kImages = 6;

core::NdArray filled(int value)
{
    core::NdArray a(core::DType::UInt8, {4, 5});
    a.asMat().setTo(value);
    return a;
}

// The test's answer to every settling, and what it was asked with.
class ScriptedLeave : public tessary::LeavePolicy {
public:
    bool settleBeforeLeaving(const std::vector<int>& changed) override
    {
        asked.push_back(changed);
        editsOpenWhenAsked = editsOpenWhenAsked || model->hasOpenEdits();
        return answer;
    }
    const tessary::SeriesModel* model = nullptr;
    bool answer = true;
    std::vector<std::vector<int>> asked;
    bool editsOpenWhenAsked = false;
};

class SeriesModelMove : public testing::Test {
protected:
    // Six images of value 10 * i; from image 3 on, their pixels were given back (read again from
    // the test's readers when wanted).
    void SetUp() override
    {
        std::vector<tessary::ImageRecord> records;
        for (int i = 0; i < kImages; ++i) {
            core::LabelMapDict maps;
            maps.set(QStringLiteral("Default"), filled(0));
            tessary::ImageRecord record = recordtest::readRecord(QStringLiteral("/img%1.png").arg(i), filled(10 * i), maps);
            if (i >= 3) {
                record.pixels_released = true;
                record.img = core::NdArray();
                record.ref1 = record.ref2 = record.ref3 = std::nullopt;
                record.mask = core::LabelMapDict();
            }
            records.push_back(std::move(record));
        }
        model.replaceSeries(std::move(records));
        tessary::ImageSetReaders readers;
        readers.readImage = [](const QString& path) { return filled(10 * path.mid(4, 1).toInt()); };
        readers.readLabelMaps = [](const QString&) {
            tessary::ImageSetReaders::LabelMaps read;
            read.maps = core::LabelMapDict();
            read.maps->set(QStringLiteral("Default"), filled(1));
            return read;
        };
        model.setSetReaders(readers);
        leave.model = &model;
    }

    const tessary::ImageRecord& record(int i) const { return model.records().at(static_cast<std::size_t>(i)); }
    // Waits for the reads under way to bring their sets back.
    void finishReads()
    {
        QSignalSpy readAgain(&model, &tessary::SeriesModel::recordReadAgain);
        for (int i = 0; i < kImages; ++i)
            while (model.threads().isReading(i)) ASSERT_TRUE(readAgain.wait(5000));
    }

    tessary::SeriesModel model;
    ScriptedLeave leave;
};

}  // namespace

TEST_F(SeriesModelMove, ARefusedSettlingMovesNothingAndReadsNothing)
{
    ASSERT_TRUE(model.moveToImage(0, leave));
    EXPECT_TRUE(leave.asked.empty());                          // nothing was current: nothing is left
    // A stroke under way on image 0.
    core::NdArray map = *record(0).mask.find(QStringLiteral("Default"));
    ASSERT_EQ(model.beginEdit(map), tessary::EditRefusal::None);
    QObject::connect(&model, &tessary::SeriesModel::openEditsMustEnd, [&] {
        map.at<std::uint8_t>({0, 0}) = 2;
        model.applyEdit(map, true);
    });
    QSignalSpy moved(&model, &tessary::SeriesModel::currentImageChanged);

    leave.answer = false;
    EXPECT_FALSE(model.moveToImage(5, leave));
    EXPECT_FALSE(leave.editsOpenWhenAsked);                    // the stroke ended, and marked its image, first
    EXPECT_EQ(leave.asked, (std::vector<std::vector<int>>{{0}}));
    EXPECT_EQ(model.currentIndex(), 0);
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_TRUE(model.hasUnsavedChanges(0));
    EXPECT_FALSE(model.threads().isReading(5));                // beyond the reads around image 0
    EXPECT_TRUE(record(5).pixels_released);

    // Images not read yet, or not in the series, are no move at all.
    EXPECT_FALSE(model.moveToImage(kImages, leave));
    EXPECT_FALSE(model.moveToImage(-1, leave));
    EXPECT_EQ(leave.asked.size(), 1u);
}

TEST_F(SeriesModelMove, AnAcceptedSettlingMakesTheImageCurrentAndReadsAroundIt)
{
    ASSERT_TRUE(model.moveToImage(0, leave));
    ASSERT_TRUE(model.setNotes(0, QStringLiteral("changed")));
    QSignalSpy moved(&model, &tessary::SeriesModel::currentImageChanged);
    EXPECT_FALSE(model.threads().isReading(5));                // beyond the reads around image 0

    ASSERT_TRUE(model.moveToImage(3, leave));
    EXPECT_EQ(leave.asked, (std::vector<std::vector<int>>{{0}}));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 3);
    EXPECT_EQ(model.currentIndex(), 3);
    EXPECT_EQ(model.selectedMap(), QString());                  // nothing of it is here yet to select
    // The image itself and those ahead of it are being read.
    EXPECT_TRUE(model.threads().isReading(3));
    EXPECT_TRUE(model.threads().isReading(4));
    EXPECT_TRUE(model.threads().isReading(5));
    finishReads();
    ASSERT_NE(model.usableRecord(3), nullptr);
    EXPECT_TRUE(record(3).img.equals(filled(30)));
    EXPECT_TRUE(record(3).mask.find(QStringLiteral("Default"))->equals(filled(1)));
    EXPECT_NE(model.usableRecord(5), nullptr);

    // The same image again settles nothing and moves nothing.
    EXPECT_TRUE(model.moveToImage(3, leave));
    EXPECT_EQ(leave.asked.size(), 1u);
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(model.selectedMap(), QStringLiteral("Default"));
}

// A jump to the last image comes from before it, but the only way on from there is back: the sets
// before it are read ahead, so a held Previous finds them ready.
TEST_F(SeriesModelMove, AtTheLastImageTheSetsBeforeItAreReadAhead)
{
    ASSERT_TRUE(model.moveToImage(0, leave));
    finishReads();                                              // a set's size is known: the reads go deep
    ASSERT_TRUE(model.moveToImage(kImages - 1, leave));
    EXPECT_TRUE(model.threads().isReading(kImages - 1));
    const std::set<int> ahead = model.setsAround(kImages - 1);
    for (int i = 1; i < kImages; ++i) EXPECT_TRUE(ahead.contains(i)) << i;
}

TEST_F(SeriesModelMove, OnceTheImageIsShownTheSetsBeyondTheBudgetGiveTheirPixelsBack)
{
    ASSERT_TRUE(model.moveToImage(0, leave));
    ASSERT_TRUE(model.setNotes(1, QStringLiteral("changed")));  // never given back
    ASSERT_TRUE(model.moveToImage(3, leave));
    finishReads();
    model.decodedSets().setBudgetBytes(1);

    model.imageShown(0);                                        // no longer current: nothing given back
    for (int i = 0; i < kImages; ++i) EXPECT_FALSE(record(i).pixels_released) << i;

    model.imageShown(3);
    std::vector<int> released;
    for (int i = 0; i < kImages; ++i)
        if (record(i).pixels_released) released.push_back(i);
    EXPECT_EQ(released, (std::vector<int>{0, 5}));              // 2 to 4 are around the image, 1 has changes
}
