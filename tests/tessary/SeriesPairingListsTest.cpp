// Turning given lists into one record per image: which entries survive, with which partners, and
// how label-map files find their images by name.
#include "series/SeriesPairing.h"

#include "BrevantLoadingFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tessary::LabelMapPairing;
using tessary::PairedSeries;
using tessary::SeriesLists;

namespace {

class PairingLists : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Creates the file (and its folders) and returns its path.
    QString file(const QString& name)
    {
        const QString p = dir.filePath(name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return p;
    }
    QString image(const QString& name)
    {
        return loadingtest::writeImage(dir.filePath(name), 4, 3);
    }
    QString p(const QString& name) const { return dir.filePath(name); }

    static std::string pairs(const PairedSeries& series, QString tessary::ImageRecord::*partner)
    {
        QStringList text;
        for (const tessary::ImageRecord& record : series.records)
            text.append(QFileInfo(record.img_fn).fileName() + "=" + (record.*partner).section('/', -2));
        return text.join(", ").toStdString();
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(PairingLists, EntriesKeepTheirPartnersThroughDroppingExpandingAndSorting)
{
    const QString a = image("a.png"), b = image("b.png"), c = image("c.png");
    const QString text = file("notes.txt");
    image("folder/x.png");
    image("folder/deeper/y.png");
    // Blank, missing and non-image entries take their partners with them; a folder's images have
    // none; the second entry naming a file is dropped with its partners.
    const SeriesLists lists{{c, "", p("missing.png"), text, a, p("folder"), c, b},
                            {QStringList{"rc", "r-blank", "r-missing", "r-text", "ra", "r-folder", "r-again", "rb"},
                             std::nullopt, QStringList{}},
                            QStringList{"mc", "", "m-missing", "m-text", "ma", "m-folder", "m-again"},
                            LabelMapPairing::ByPosition};
    const PairedSeries series = tessary::pairSeriesLists(lists);
    EXPECT_EQ(series.refusal, "");
    EXPECT_EQ(pairs(series, &tessary::ImageRecord::ref1_fn), "a.png=ra, b.png=rb, c.png=rc, y.png=, x.png=");
    EXPECT_EQ(pairs(series, &tessary::ImageRecord::mask_fn), "a.png=ma, b.png=, c.png=mc, y.png=, x.png=");
    EXPECT_EQ(pairs(series, &tessary::ImageRecord::ref3_fn), "a.png=, b.png=, c.png=, y.png=, x.png=");
    // An empty list is the same as none.
    EXPECT_EQ(series.referencesGiven, (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(series.mismatches, QStringList{"Label-map list has 7 entries for 8 images: 1 did not match."});
}

TEST_F(PairingLists, LabelMapFilesFindTheirImagesByName)
{
    struct Row {
        const char* name;
        QStringList images;   // relative to the temporary folder
        QStringList maps;
        const char* pairs;    // image=map (map as folder/name)
        const char* mismatch;
        const char* refusal;
    };
    const Row rows[] = {
        {"stems, in any order, some images without a map",
         {"i/a.png", "i/b.png", "i/c.png"}, {"m/c_lmp.tiff", "m/a_lmp.vrk"},
         "a.png=m/a_lmp.vrk, b.png=, c.png=m/c_lmp.tiff", "", ""},
        {"whole file names where two images share a stem",
         {"i/scan.png", "i/scan.bmp"}, {"m/scan.png_lmp.tiff", "m/scan.bmp_ungradable.json"},
         "scan.bmp=m/scan.bmp_ungradable.json, scan.png=m/scan.png_lmp.tiff", "", ""},
        {"a stem two images share is given to neither",
         {"i/scan.png", "i/scan.bmp"}, {"m/scan_lmp.tiff"},
         "scan.bmp=, scan.png=", "1 of 1 label-map files matched no image.", ""},
        {"same names in two folders: the mirrored folder decides",
         {"i/case01/image.png", "i/case02/image.png"}, {"m/case02/image_lmp.tiff", "m/case01/image_lmp.tiff"},
         "image.png=case01/image_lmp.tiff, image.png=case02/image_lmp.tiff", "", ""},
        {"files that carry no image's name are counted",
         {"i/a.png", "i/b.png"}, {"m/a_lmp.tiff", "m/zz_lmp.tiff", "m/readme.txt"},
         "a.png=m/a_lmp.tiff, b.png=", "2 of 3 label-map files matched no image.", ""},
        {"no names, as many maps as images: by position in code-point order",
         {"i/a.png", "i/b.png"}, {"m/second.tiff", "m/first.tiff"},
         "a.png=m/first.tiff, b.png=m/second.tiff", "", ""},
        {"no names and counts that differ: refused",
         {"i/a.png", "i/b.png", "i/c.png"}, {"m/one.tiff", "m/two.tiff"}, "", "",
         "The label-map file names match none of the images, and 3 images and 2 label-map files cannot be "
         "paired by position. Nothing was loaded."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir rowDir;
        dir.swap(rowDir);
        QStringList images, maps;
        for (const QString& name : row.images) images.append(image(name));
        for (const QString& name : row.maps) maps.append(file(name));
        const PairedSeries series = tessary::pairSeriesLists({images, {}, maps, LabelMapPairing::ByName});
        EXPECT_EQ(series.refusal.toStdString(), row.refusal);
        if (*row.refusal) continue;
        EXPECT_EQ(pairs(series, &tessary::ImageRecord::mask_fn), row.pairs);
        EXPECT_EQ(series.mismatches.join(' ').toStdString(), row.mismatch);
    }
}
