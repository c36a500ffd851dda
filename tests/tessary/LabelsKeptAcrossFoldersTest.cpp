// Labels kept through what users do to their folders between runs: study folders renamed, copied
// for two readers or converted, with a chosen save folder. Each case drives the window
// as a user does (drops, strokes in view A, autosave) and reads the files back from disk.
#include "LabelsOnDiskSession.h"

namespace {

// Two readers label copies of one study (the same images, the same names) with one save folder;
// the study folder is renamed, then renamed again. Each copy must show its reader's latest labels,
// never the other reader's, nor what its reader saved before the first rename.
TEST(LabelsKeptAcrossFolders, ARenamedStudyShowsEachCopyItsOwnReadersLabels)
{
    Session s;
    s.image("study/reader1/case01/a.png", 40);
    s.image("study/reader2/case01/a.png", 40);
    s.chooseSaveFolder("labels");
    s.drop({"study"});
    s.autosave(true);
    s.paint(1, 1, 1);                                     // reader 1
    s.next();
    s.paint(2, 2, 2);                                     // reader 2
    s.w().close();
    s.window.reset();

    ASSERT_TRUE(QDir(s.home()).rename("study", "study-2026"));
    s.openWindow();
    s.chooseSaveFolder("labels");
    s.drop({"study-2026"});
    ASSERT_EQ(s.w().series().records().at(0).img_fn, s.path("study-2026/reader1/case01/a.png"));
    EXPECT_EQ(s.shownLabel(2, 2), 0) << note(s).toStdString();   // not reader 2's
    EXPECT_EQ(s.shownLabel(1, 1), 1) << note(s).toStdString();
    s.autosave(true);
    s.paint(3, 3, 3);
    s.next();
    EXPECT_EQ(s.shownLabel(1, 1), 0) << note(s).toStdString();   // not reader 1's
    EXPECT_EQ(s.shownLabel(2, 2), 2) << note(s).toStdString();
    s.paint(4, 4, 4);
    s.w().close();
    s.saved("labels/study-2026/reader1/case01/a_lmp.tiff", {3, 3, 3});
    s.saved("labels/study-2026/reader1/case01/a_lmp.tiff", {2, 2, 0});
    s.saved("labels/study-2026/reader2/case01/a_lmp.tiff", {4, 4, 4});
    s.saved("labels/study-2026/reader2/case01/a_lmp.tiff", {1, 1, 0});
    s.expectOnDisk();
    s.window.reset();

    // Each reader now has two files, one per name the study had: the later one grew from the other.
    ASSERT_TRUE(QDir(s.home()).rename("study-2026", "study-final"));
    s.openWindow();
    s.chooseSaveFolder("labels");
    s.drop({"study-final"});
    EXPECT_EQ(s.shownLabel(3, 3), 3) << note(s).toStdString();
    EXPECT_EQ(s.shownLabel(2, 2), 0) << note(s).toStdString();
    s.next();
    EXPECT_EQ(s.shownLabel(4, 4), 4) << note(s).toStdString();
    EXPECT_EQ(s.shownLabel(3, 3), 0) << note(s).toStdString();
}

// A study converted to TIFF into a folder of its own (the PNGs removed): the saved labels of each
// slice, same pixels and same stem, are found under the save folder as they are after a rename.
TEST(LabelsKeptAcrossFolders, AStudyConvertedIntoANewFolderFindsItsSavedLabels)
{
    Session s;
    s.image("study/scan.png", 40);
    s.chooseSaveFolder("labels");
    s.drop({"study"});
    s.autosave(true);
    s.paint(1, 1, 1);
    s.w().close();
    s.window.reset();

    tiffImage(s, "study-tif/scan.tif", 40);
    ASSERT_TRUE(QDir(s.path("study")).removeRecursively());
    s.openWindow();
    s.chooseSaveFolder("labels");
    s.drop({"study-tif"});
    EXPECT_EQ(s.shownLabel(1, 1), 1) << note(s).toStdString();
    s.autosave(true);
    s.paint(2, 2, 2);
    s.w().close();
    s.saved("labels/study-tif/scan_lmp.tiff", {1, 1, 1});
    s.saved("labels/study-tif/scan_lmp.tiff", {2, 2, 2});
    s.expectOnDisk();
}

}  // namespace

// Copies of one image in two folders, labelled differently, both gone now; a third copy is loaded.
// Neither file is closer to it than the other: neither is shown or written over, the note names
// both, and the image saves into its own place.
TEST(LabelsKeptAcrossFolders, CopiesThatCannotBeToldApartAreNamedNotShown)
{
    Session s;
    s.image("copyA/case/a.png", 40);
    s.image("copyB/case/a.png", 40);
    s.chooseSaveFolder("labels");
    s.drop({"copyA", "copyB"});
    s.autosave(true);
    s.paint(1, 1, 1);
    s.next();
    s.paint(2, 2, 2);
    s.w().close();
    s.window.reset();
    const QByteArray fileA = s.bytes("labels/copyA/case/a_lmp.tiff");
    const QByteArray fileB = s.bytes("labels/copyB/case/a_lmp.tiff");
    ASSERT_FALSE(fileA.isEmpty());
    ASSERT_FALSE(fileB.isEmpty());

    ASSERT_TRUE(QDir(s.path("copyA")).removeRecursively());
    ASSERT_TRUE(QDir(s.path("copyB")).removeRecursively());
    s.image("merged/case/a.png", 40);
    s.image("merged/case/b.png", 50);
    s.openWindow();
    s.chooseSaveFolder("labels");
    s.drop({"merged"});
    ASSERT_EQ(s.w().series().records().at(0).img_fn, s.path("merged/case/a.png"));
    EXPECT_EQ(s.shownLabel(1, 1), 0) << note(s).toStdString();
    EXPECT_EQ(s.shownLabel(2, 2), 0) << note(s).toStdString();
    EXPECT_TRUE(note(s).contains(s.path("labels/copyA/case/a_lmp.tiff"))) << note(s).toStdString();
    EXPECT_TRUE(note(s).contains(s.path("labels/copyB/case/a_lmp.tiff"))) << note(s).toStdString();
    EXPECT_FALSE(note(s).contains("No saved labels")) << note(s).toStdString();
    s.autosave(true);
    s.paint(5, 5, 5);
    s.next();
    s.saved("labels/merged/case/a_lmp.tiff", {5, 5, 5});
    EXPECT_EQ(s.bytes("labels/copyA/case/a_lmp.tiff"), fileA);
    EXPECT_EQ(s.bytes("labels/copyB/case/a_lmp.tiff"), fileB);
}
