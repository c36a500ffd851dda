// Labels kept across the save folder, a second window and images with no usual place to save: each
// case drives the window as a user does and reads every label-map file back from disk.
#include "LabelsOnDiskSession.h"

#include "series/DecodedSetStore.h"

namespace {

// The label at (x, y) of the first map of `file` (under the home folder); -1 when it reads no maps.
int labelIn(Session& s, const QString& file, int x, int y)
{
    const host::LabelMapRead read = host::FileIO::read_label_map(s.path(file));
    return read.maps && !read.maps->empty() ? static_cast<int>(read.maps->at(0).second.value({y, x})) : -1;
}

}  // namespace

// Saved beside the images, then into a first save folder, then a second one chosen: the labels on
// screen are the newest ones the user saved, and the second folder's file carries all of them.
TEST(LabelsKeptAcrossSaves, ASecondSaveFolderStartsFromTheLabelsJustSavedNotFromOlderOnes)
{
    Session s;
    s.image("series/p1/a.png", 10);
    s.image("series/p1/b.png", 20);
    s.drop({"series"});
    s.autosave(true);
    s.paint(1, 1, 3);
    s.next();                                             // beside the image
    s.saved("series/p1/a_lmp.tiff", {1, 1, 3});
    s.chooseSaveFolder("labels1");
    s.prev();
    s.paint(2, 2, 4);
    s.next();                                             // into the first save folder
    s.saved("labels1/series/p1/a_lmp.tiff", {1, 1, 3});
    s.saved("labels1/series/p1/a_lmp.tiff", {2, 2, 4});
    s.expectOnDisk();

    s.chooseSaveFolder("labels2");
    s.prev();
    EXPECT_EQ(s.shownLabel(1, 1), 3);
    EXPECT_EQ(s.shownLabel(2, 2), 4) << "the stroke just saved into labels1 is no longer shown; note: "
                                     << note(s).toStdString();
    s.paint(3, 3, 5);
    s.next();
    EXPECT_EQ(labelIn(s, "labels2/series/p1/a_lmp.tiff", 3, 3), 5);
    EXPECT_EQ(labelIn(s, "labels2/series/p1/a_lmp.tiff", 2, 2), 4) << "the stroke saved into labels1 was left behind";
    EXPECT_EQ(labelIn(s, "labels2/series/p1/a_lmp.tiff", 1, 1), 3);
    s.expectOnDisk();
}

// Labels saved into a save folder on an earlier day; today the user paints first, chooses that
// folder (told the saved labels will be joined), then discards the strokes: the image shows the
// labels saved there, and its note does not say there are none.
TEST(LabelsKeptAcrossSaves, DiscardAfterChoosingASaveFolderShowsTheLabelsSavedThere)
{
    Session s;
    s.image("series/p1/a.png", 10);
    s.image("series/p1/b.png", 20);
    s.chooseSaveFolder("labels");
    s.drop({"series"});
    s.autosave(true);
    s.paint(1, 1, 3);
    s.next();
    s.saved("labels/series/p1/a_lmp.tiff", {1, 1, 3});
    s.window.reset();                                     // day 2: a new run, the folder not chosen yet

    s.openWindow();
    s.drop({"series"});
    s.autosave(false);
    s.paint(2, 2, 4);
    s.chooseSaveFolder("labels");
    EXPECT_TRUE(note(s).contains("joined to your changes")) << note(s).toStdString();
    s.answer(QMessageBox::Discard);
    s.next();
    ASSERT_EQ(s.shown(), 2);
    s.prev();
    EXPECT_EQ(s.shownLabel(2, 2), 0);                     // discarded
    EXPECT_EQ(s.shownLabel(1, 1), 3) << "the labels saved in the chosen folder are hidden; note: " << note(s).toStdString();
    EXPECT_FALSE(note(s).contains("No saved labels of this image were found")) << note(s).toStdString();
    s.expectOnDisk();
}

// Window B saves while window A holds unsaved strokes of the same image; A discards them: A then
// shows what B saved, and A's next save keeps B's strokes.
TEST(LabelsKeptAcrossSaves, ADiscardInOneWindowShowsAndKeepsWhatTheOtherSaved)
{
    struct Case {
        const char* name;
        bool fileBeforehand;   // both windows read a file at load, or none existed yet
        bool saveFolder;       // one save folder chosen in both windows, or saves beside the images
    };
    const Case cases[] = {
        {"a file read by both, beside the images", true, false},
        {"a file read by both, in one save folder", true, true},
        {"no file yet, beside the images", false, false},
        {"no file yet, in one save folder", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.image("two/a.png", 10);
        s.image("two/b.png", 20);
        const QString file = c.saveFolder ? "out/two/a_lmp.tiff" : "two/a_lmp.tiff";
        if (c.saveFolder) s.chooseSaveFolder("out");
        if (c.fileBeforehand) {
            s.drop({"two"});
            s.autosave(true);
            s.paint(0, 0, 1);
            s.next();
            s.saved(file, {0, 0, 1});
            s.prev();
        } else {
            s.drop({"two"});
        }
        SecondWindow b;
        if (c.saveFolder) {
            b.other.prompts.answers.push_back(s.path("out"));
            b.other.panel().pushButton_savefolder->click();
        }
        b.drop(s, "two");
        s.autosave(false);
        s.paint(1, 1, 2);                                 // A: unsaved
        b.other.autosave(true);
        b.other.paint(2, 2, 3);
        b.other.next();                                   // B saves
        s.saved(file, {2, 2, 3});
        b.other.answer(QMessageBox::Discard);              // the newest window's prompts answer for both
        s.next();                                         // A discards its stroke
        ASSERT_EQ(s.shown(), 2);
        s.prev();
        EXPECT_EQ(s.shownLabel(1, 1), 0);
        EXPECT_EQ(s.shownLabel(2, 2), 3) << "what B saved is not shown in A; note: " << note(s).toStdString();
        s.autosave(true);
        s.paint(3, 3, 4);
        s.next();                                         // A's next save keeps B's stroke
        s.saved(file, {3, 3, 4});
        s.saved(file, {1, 1, 0});
        s.expectOnDisk();
        EXPECT_EQ(s.mapFiles(c.saveFolder ? "out" : "two"), QStringList{file});
    }
}

// An image whose usual label-map file name cannot be used still gets its labels saved under one of
// its other names, found again by the next load.
TEST(LabelsKeptAcrossSaves, AnImageWhoseUsualFileNameIsTakenOrTooLongStillSavesItsLabels)
{
    struct Case {
        const char* name;
        QString image;                                   // under "d/"
        std::function<void(Session&)> block;
    };
    const QString longStem(247, QLatin1Char('n'));        // the image's name fits; "<stem>_lmp.tiff" does not
    const Case cases[] = {
        {"a folder carries the label-map file's name", "a.png",
         [](Session& s) { QDir().mkpath(s.path("d/a_lmp.tiff")); }},
        {"the image's name is too long for its label-map file's", longStem + ".png", [](Session&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.image("d/" + c.image, 10);
        s.image("d/z.png", 20);
        c.block(s);
        s.drop({"d"});
        if (s.w().series().imageCount() != 2 || s.w().series().records().at(0).img_fn != s.path("d/" + c.image)) {
            ADD_FAILURE() << "the series is not the two images";
            continue;
        }
        s.autosave(true);
        s.paint(1, 1, 3);
        s.next();
        EXPECT_EQ(s.shown(), 2) << "kept on the image; told: " << s.status().toStdString();
        EXPECT_FALSE(s.w().series().hasUnsavedChanges(0));
        const QStringList files = s.mapFiles("d");
        EXPECT_EQ(files.size(), 1) << files.join(' ').toStdString();
        EXPECT_EQ(labelIn(s, files.value(0), 1, 1), 3);
        s.drop({"d"});                                    // found again
        EXPECT_EQ(s.shownLabel(1, 1), 3);
    }
}

// Within a memory budget that holds only the sets around the one shown: an image saved on the way
// out gives its pixels back, another window saves it meanwhile, and coming back reads it again from
// that file; the next save keeps all three strokes.
TEST(LabelsKeptAcrossSaves, AGivenBackImageReadAgainShowsAndKeepsWhatAnotherWindowSavedMeanwhile)
{
    Session s;
    for (int i = 0; i < 6; ++i) s.image(QStringLiteral("m/img%1.png").arg(i), 10 + 10 * i);
    s.w().series().decodedSets().setBudgetBytes(1);
    s.drop({"m"});
    const auto shownAndRead = [&] {
        ASSERT_TRUE(testsupport::serveEventsUntil(
            [&] { return s.w().series().usableRecord(s.w().series().currentIndex()) != nullptr; }));
        QCoreApplication::processEvents();
    };
    s.autosave(true);
    s.paint(1, 1, 1);
    s.panel().spinBox_current_idx->setValue(5);           // saved on the way out
    shownAndRead();
    s.saved("m/img0_lmp.tiff", {1, 1, 1});
    ASSERT_TRUE(s.w().series().records().at(0).pixels_released);

    SecondWindow b;
    b.drop(s, "m");
    b.other.autosave(true);
    b.other.paint(2, 2, 2);
    b.other.next();
    s.saved("m/img0_lmp.tiff", {2, 2, 2});

    s.panel().spinBox_current_idx->setValue(1);           // read again
    shownAndRead();
    EXPECT_EQ(s.shownLabel(1, 1), 1);
    EXPECT_EQ(s.shownLabel(2, 2), 2);
    s.paint(3, 3, 3);
    b.other.prev();                                        // B adds once more while A paints
    b.other.paint(4, 4, 4);
    b.other.next();
    s.saved("m/img0_lmp.tiff", {4, 4, 4});
    s.next();
    s.saved("m/img0_lmp.tiff", {3, 3, 3});
    s.expectOnDisk();
    EXPECT_EQ(s.mapFiles("m"), QStringList{"m/img0_lmp.tiff"});
}
