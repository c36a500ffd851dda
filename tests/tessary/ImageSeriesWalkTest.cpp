// Expanding dropped folders into a series' images as the walk off the GUI thread does it: the same
// images in the same code-point order as the plain expansion, the counts it reports on the way, and
// giving up when cancelled.
#include "series/ImageSeriesPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using tessary::_collect_image_paths;

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class ImageSeriesWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (int i = 0; i < 2500; ++i) touch(dir.filePath(QStringLiteral("many/%1.png").arg(i)));
        // Names that differ above U+FFFF, where UTF-16 order and code-point order part.
        touch(dir.filePath(QStringLiteral("few/\uFF5E.png")));
        touch(dir.filePath(QString::fromUcs4(U"few/\U0001F600.png")));
        touch(dir.filePath("few/notes.txt"));
    }
    QTemporaryDir dir;
};

TEST_F(ImageSeriesWalk, FindsWhatThePlainExpansionFindsAndCountsOnTheWay)
{
    const QStringList dropped{dir.filePath("many"), dir.filePath("few")};
    std::vector<qsizetype> counts;
    const std::atomic_bool cancelled{false};
    const QStringList images =
        _collect_image_paths(dropped, cancelled, [&](qsizetype found) { counts.push_back(found); });

    EXPECT_EQ(images, _collect_image_paths(dropped));
    ASSERT_EQ(images.size(), 2502);
    EXPECT_EQ(images.at(0), dir.filePath(QStringLiteral("few/\uFF5E.png")));
    EXPECT_EQ(images.at(1), dir.filePath(QString::fromUcs4(U"few/\U0001F600.png")));
    // More than one report for a big folder, never counting backwards, the whole count last.
    ASSERT_GE(counts.size(), 3u);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), 2502);
}

TEST_F(ImageSeriesWalk, ACancelledWalkGivesUpWithNothing)
{
    std::atomic_bool cancelled{true};
    EXPECT_TRUE(_collect_image_paths({dir.filePath("many")}, cancelled, {}).isEmpty());

    // Cancelled on the way, as a newer drop does it: it stops at once.
    cancelled = false;
    int reports = 0;
    const QStringList images = _collect_image_paths({dir.filePath("many"), dir.filePath("few")}, cancelled,
                                                    [&](qsizetype) {
                                                        ++reports;
                                                        cancelled = true;
                                                    });
    EXPECT_TRUE(images.isEmpty());
    EXPECT_EQ(reports, 1);
}

}  // namespace
