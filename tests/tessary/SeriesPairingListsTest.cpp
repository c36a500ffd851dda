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
using tessary::PartnerPairing;
using tessary::PairedSeries;
using tessary::SeriesLists;

namespace {

// Each test gets its own fixture object and so its own empty temporary folder. The helpers put
// real files there, and pairs() flattens the resulting records into one string, so a single
// comparison checks which images survived, in what order and with which partner.
class PairingLists : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no path is built on a folder that
    // could not be created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Creates the file (and its folders) and returns its path.
    QString file(const QString& name)
    {
        const QString p = dir.filePath(name);
        // Opening a file for writing does not create its parent folders, so a name such as
        // "m/case01/image_lmp.tiff" needs the whole chain made first.
        QDir().mkpath(QFileInfo(p).path());
        // Nothing is written, so the file exists with zero bytes. The pairings the tests expect
        // from such files therefore rest on their names or positions, not on their content.
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return p;
    }
    QString image(const QString& name)
    {
        // Unlike file(), this writes an image with content, because entries that are not images
        // are expected to be dropped from the list.
        return loadingtest::writeImage(dir.filePath(name), 4, 3);
    }
    // Builds a path without touching the disk. It serves for an entry that must be missing and for
    // a folder that other calls have already filled.
    QString p(const QString& name) const { return dir.filePath(name); }

    // The pointer to member picks which partner field is printed, so one helper serves label maps
    // and references alike. The records are printed in their own order, which makes the order part
    // of what is checked.
    static std::string pairs(const PairedSeries& series, QString tessary::ImageRecord::*partner)
    {
        QStringList text;
        // The image is cut to its file name and the partner to its last two path parts:
        // "<tmp>/m/a_lmp.tiff" prints as "m/a_lmp.tiff", which keeps the subfolder that tells
        // same-named files apart. A partner without a slash, such as "ra", prints unchanged, and
        // an empty one leaves "a.png=".
        for (const tessary::ImageRecord& record : series.records)
            text.append(QFileInfo(record.img_fn).fileName() + "=" + (record.*partner).section('/', -2));
        return text.join(", ").toStdString();
    }

    // Deletes the folder with its contents when it goes out of scope, so it must outlive every
    // path handed out by the helpers.
    QTemporaryDir dir;
};

}  // namespace

// Checks pairing by position when the image list itself changes on the way: a partner has to be
// tied to its entry before entries are dropped, expanded or sorted, or the later partners would
// shift to the wrong images.
TEST_F(PairingLists, EntriesKeepTheirPartnersThroughDroppingExpandingAndSorting)
{
    const QString a = image("a.png"), b = image("b.png"), c = image("c.png");
    // This file exists but is no image, which separates the non-image case from the missing-file
    // case.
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
    // Of the eight entries, c, a, b and the folder remain. Entry 1 gives c its "rc" and "mc", so
    // "r-again" and "m-again" at entry 7 go with the repeated c. The label-map list ends at entry
    // 7, which leaves b, the eighth, with no map but still with "rb".
    const PairedSeries series = tessary::pairSeriesLists(lists);
    EXPECT_EQ(series.refusal, "");
    // The order is that of the full paths, not of the list or of the bare names:
    // "folder/deeper/y.png" comes before "folder/x.png", so y precedes x.
    EXPECT_EQ(pairs(series, &tessary::ImageRecord::ref1_fn), "a.png=ra, b.png=rb, c.png=rc, y.png=, x.png=");
    EXPECT_EQ(pairs(series, &tessary::ImageRecord::mask_fn), "a.png=ma, b.png=, c.png=mc, y.png=, x.png=");
    EXPECT_EQ(pairs(series, &tessary::ImageRecord::ref3_fn), "a.png=, b.png=, c.png=, y.png=, x.png=");
    // An empty list is the same as none.
    EXPECT_EQ(series.referencesGiven, (std::array<bool, 3>{true, false, false}));
    // The counts are those of the lists as given, 7 against 8, before anything is dropped or
    // expanded. The first reference list has 8 entries and the other two count as not given, so
    // this is the sole notice.
    EXPECT_EQ(series.mismatches, QStringList{"Label-map list has 7 entries for 8 images: 1 did not match."});
}

// Runs one table for label maps and for references, since both are paired by name in the same way.
// They differ when no name matches and the counts differ: label maps refuse the whole load, while
// references are left unpaired with a notice.
TEST_F(PairingLists, FilesFromFoldersAndPickersFindTheirImagesByName)
{
    enum Partner { Maps, Reference1, Reference2 };
    // One scenario. The pairs column uses the format of pairs(), so its images stand in sorted
    // order, and the notice column holds the mismatches joined with spaces. An empty notice means
    // that none may be given.
    struct Row {
        const char* name;
        Partner partner;
        QStringList images;   // relative to the temporary folder
        QStringList files;
        const char* pairs;    // image=file (file as folder/name)
        const char* notice;
        const char* refusal;
    };
    // A separator must follow the image's stem: "ct_1" also begins "ct_10_mask", but the next
    // character is "0", so that map goes to ct_10. The longest stem wins, so "ct_1-b_mask" belongs
    // to ct_1-b although "ct_1" followed by "-" fits too. For a.png, "a_lmp" outranks "a_old";
    // "b_x" and "b_y" rank equally, so b.png gets neither. Notices name at most three files: five
    // unpaired ones give three names "and 2 more".
    const Row rows[] = {
        {"stems, in any order, some images without a map", Maps,
         {"i/a.png", "i/b.png", "i/c.png"}, {"m/c_lmp.tiff", "m/a_lmp.vrk"},
         "a.png=m/a_lmp.vrk, b.png=, c.png=m/c_lmp.tiff", "", ""},
        {"whole file names where two images share a stem", Maps,
         {"i/scan.png", "i/scan.bmp"}, {"m/scan.png_lmp.tiff", "m/scan.bmp_ungradable.json"},
         "scan.bmp=m/scan.bmp_ungradable.json, scan.png=m/scan.png_lmp.tiff", "", ""},
        {"a stem two images share is given to neither", Maps,
         {"i/scan.png", "i/scan.bmp"}, {"m/scan_lmp.tiff"},
         "scan.bmp=, scan.png=", "Label-map files paired with no image (1 of 1): scan_lmp.tiff.", ""},
        {"an image's stem and a separator begin the map's name, never a longer number", Maps,
         {"i/ct_1.png", "i/ct_2.png", "i/ct_10.png"}, {"m/ct_1_mask.tiff", "m/ct_2_mask.tiff", "m/ct_10_mask.tiff"},
         "ct_1.png=m/ct_1_mask.tiff, ct_10.png=m/ct_10_mask.tiff, ct_2.png=m/ct_2_mask.tiff", "", ""},
        {"every separator; the longest image stem first", Maps,
         {"i/ct_1.png", "i/ct_1-b.png", "i/ct_2.png", "i/ct_3.png"},
         {"m/ct_1-b_mask.tiff", "m/ct_1-mask.tiff", "m/ct_2.seg.tiff", "m/ct_3 labels_lmp.tiff"},
         "ct_1-b.png=m/ct_1-b_mask.tiff, ct_1.png=m/ct_1-mask.tiff, ct_2.png=m/ct_2.seg.tiff, "
         "ct_3.png=m/ct_3 labels_lmp.tiff", "", ""},
        {"the same name before a longer one; two of one rank leave the image none", Maps,
         {"i/a.png", "i/b.png"}, {"m/a_old.tiff", "m/a_lmp.tiff", "m/b_x.tiff", "m/b_y.tiff"},
         "a.png=m/a_lmp.tiff, b.png=",
         "Label-map files paired with no image (3 of 4): a_old.tiff, b_x.tiff, b_y.tiff.", ""},
        {"same names in two folders: the subfolder decides", Maps,
         {"i/case01/image.png", "i/case02/image.png"}, {"m/case02/image_lmp.tiff", "m/case01/image_lmp.tiff"},
         "image.png=case01/image_lmp.tiff, image.png=case02/image_lmp.tiff", "", ""},
        {"one case against a tree of cases takes its own case's map", Maps,
         {"i/case02/image.png"}, {"m/case01/image_lmp.tiff", "m/case02/image_lmp.tiff"},
         "image.png=case02/image_lmp.tiff",
         "Label-map files paired with no image (1 of 2): case01/image_lmp.tiff.", ""},
        {"a tree of cases against one case's maps", Maps,
         {"i/case01/image.png", "i/case02/image.png"}, {"m/case02/image_lmp.tiff"},
         "image.png=, image.png=case02/image_lmp.tiff", "", ""},
        {"a map in a subfolder is not a map of images without one", Maps,
         {"i/a.png"}, {"m/old/a_lmp.tiff", "m/a_lmp.tiff"},
         "a.png=m/a_lmp.tiff", "Label-map files paired with no image (1 of 2): old/a_lmp.tiff.", ""},
        {"files that carry no image's name are named, a few of them", Maps,
         {"i/a.png", "i/b.png"}, {"m/a_lmp.tiff", "m/zz_lmp.tiff", "m/readme.txt", "m/x.tiff", "m/y.tiff", "m/ab.tiff"},
         "a.png=m/a_lmp.tiff, b.png=",
         "Label-map files paired with no image (5 of 6): zz_lmp.tiff, readme.txt, x.tiff and 2 more.", ""},
        {"no names, as many maps as images: by position in code-point order, and said", Maps,
         {"i/a.png", "i/b.png"}, {"m/second.tiff", "m/first.tiff"},
         "a.png=m/first.tiff, b.png=m/second.tiff",
         "Label-map files paired by position: no file name matches an image.", ""},
        {"no names and counts that differ: refused", Maps,
         {"i/a.png", "i/b.png", "i/c.png"}, {"m/one.tiff", "m/two.tiff"}, "", "",
         "The label-map file names match none of the images, and 3 images and 2 label-map files cannot be "
         "paired by position. Nothing was loaded."},
        {"references by name", Reference1,
         {"i/ct_1.png", "i/ct_2.png", "i/ct_10.png"}, {"r/ct_10_mask.png", "r/ct_2_mask.png", "r/ct_1_mask.png"},
         "ct_1.png=r/ct_1_mask.png, ct_10.png=r/ct_10_mask.png, ct_2.png=r/ct_2_mask.png", "", ""},
        {"references by the same stem, in a tree of cases", Reference2,
         {"i/case01/image.png", "i/case02/image.png"}, {"r/case01/image.png", "r/case02/image.png", "r/case03/image.png"},
         "image.png=case01/image.png, image.png=case02/image.png",
         "Reference 2 files paired with no image (1 of 3): case03/image.png.", ""},
        {"references without names, as many as images: by position, and said", Reference1,
         {"i/a.png", "i/b.png"}, {"r/rb.png", "r/ra.png"},
         "a.png=r/ra.png, b.png=r/rb.png", "Reference 1 files paired by position: no file name matches an image.", ""},
        {"references without names, counts that differ: none paired, nothing refused", Reference1,
         {"i/a.png", "i/b.png", "i/c.png"}, {"r/one.png", "r/two.png"},
         "a.png=, b.png=, c.png=", "Reference 1 files paired with no image (2 of 2): one.png, two.png.", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir rowDir;
        // The swap gives the helpers an empty folder for this row, so files of an earlier row
        // cannot be found. The previous folder moves into rowDir and is deleted at the end of this
        // pass.
        dir.swap(rowDir);
        QStringList images, files;
        for (const QString& name : row.images) images.append(image(name));
        // The files are passed in the order of the row, often unsorted on purpose: "second.tiff"
        // is listed before "first.tiff", yet a.png must receive first.tiff.
        for (const QString& name : row.files) files.append(file(name));
        SeriesLists lists;
        lists.images = images;
        QString tessary::ImageRecord::*partner = &tessary::ImageRecord::mask_fn;
        if (row.partner == Maps) {
            lists.labelMaps = files;
            lists.labelMapPairing = PartnerPairing::ByName;
        } else {
            // The reference arrays count from 0 while the notices count from 1, so Reference2
            // fills slot 1 and is reported as "Reference 2".
            const std::size_t k = row.partner == Reference1 ? 0 : 1;
            lists.references[k] = files;
            lists.referencePairing[k] = PartnerPairing::ByName;
            partner = k == 0 ? &tessary::ImageRecord::ref1_fn : &tessary::ImageRecord::ref2_fn;
        }
        const PairedSeries series = tessary::pairSeriesLists(lists);
        EXPECT_EQ(series.refusal.toStdString(), row.refusal);
        // A refused load has no pairs or notices to compare, and its row leaves both columns
        // empty.
        if (*row.refusal) continue;
        EXPECT_EQ(pairs(series, partner), row.pairs);
        EXPECT_EQ(series.mismatches.join(' ').toStdString(), row.notice);
    }
}

// Guards the opposite of the table above: names that would match must not override the lines of a
// list, for references and label maps alike.
TEST_F(PairingLists, ListFilesKeepPairingByLineWhateverTheNames)
{
    const QString one = image("i/ct_1.png"), two = image("i/ct_2.png"), ten = image("i/ct_10.png");
    // The list's writer chose the lines: ct_10's line names ct_1_mask, and so it stays.
    const QStringList files = {file("m/ct_1_mask.tiff"), file("m/ct_2_mask.tiff"), file("m/ct_10_mask.tiff")};
    // No pairing mode is set, so this also pins the default. By line, ct_10 gets ct_1_mask, ct_2
    // gets ct_2_mask and ct_1 gets ct_10_mask; pairing by name would have swapped the outer two.
    const SeriesLists lists{{ten, two, one}, {files}, files};
    const PairedSeries series = tessary::pairSeriesLists(lists);
    // Sorting moves the images together with their partners. It goes by character, not by number:
    // "ct_1." precedes "ct_10" because "." sorts before "0", and ct_2 comes last.
    EXPECT_EQ(pairs(series, &tessary::ImageRecord::ref1_fn),
              "ct_1.png=m/ct_10_mask.tiff, ct_10.png=m/ct_1_mask.tiff, ct_2.png=m/ct_2_mask.tiff");
    EXPECT_EQ(pairs(series, &tessary::ImageRecord::mask_fn), pairs(series, &tessary::ImageRecord::ref1_fn));
    EXPECT_EQ(series.mismatches, QStringList{});
}
