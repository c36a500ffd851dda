// Labels survive ordinary use: each row drives the window through real files (drops, the panel's
// buttons, mouse strokes in view A, closing) and then reads every label-map file back from disk,
// checking that each label saved so far is still there and that files that must not exist do not.
#include "LabelsOnDiskSession.h"

namespace {

// The length is given because the text has a zero byte after the third character, where a plain
// conversion would stop. The first four bytes are a little-endian TIFF header and the seven after
// them are not valid content, which makes 11.
const QByteArray damaged("II*\0damaged", 11);

// While it lives, files of this process cannot grow past `bytes`: the kernel refuses the rest of a
// write, as a full disk does.
class FileSizeLimit {
public:
    // SIGXFSZ ends the process by default when a write passes the limit. Ignoring it turns that
    // into an ordinary write error, which the program under test can then handle.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler, so there is no moment at which the small limit
        // is in force and the signal can end the process.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    // Both the soft and the hard value as they were before construction, put back unchanged at the
    // end.
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// A row queues its answers before the action that asks. Where nothing is queued, the rows expect a
// question about unsaved changes to count as cancelled.
const Row rows[] = {
    {"a damaged map file is kept before the first save over it, never replaced",
     [](Session& s) {
         s.image("case/a.png");
         s.image("case/b.png");
         s.writeBytes("case/a_lmp.tiff", damaged);
         // The first name for a kept copy is already taken, so the damaged file must go to .orig.1
         // and this older copy must keep its content.
         s.writeBytes("case/a_lmp.tiff.orig", "an earlier kept copy");
         s.drop({"case"});
         s.autosave(true);
         s.next();                                         // only looked at: the file stays
         EXPECT_EQ(s.shown(), 2);
         EXPECT_EQ(s.bytes("case/a_lmp.tiff"), damaged);
         s.prev();
         s.paint(3, 4, 2);
         s.next();
         EXPECT_EQ(s.shown(), 2);
         EXPECT_EQ(s.bytes("case/a_lmp.tiff.orig"), "an earlier kept copy");
         EXPECT_EQ(s.bytes("case/a_lmp.tiff.orig.1"), damaged);
         // The status line has to give the full path of the kept copy, since the number in the
         // name cannot be foreseen by the user.
         EXPECT_TRUE(s.w().statusbar->currentMessage().endsWith("kept as " + s.path("case/a_lmp.tiff.orig.1")))
             << s.w().statusbar->currentMessage().toStdString();
         s.saved("case/a_lmp.tiff", {3, 4, 2});
         s.prev();                                         // a second save goes over its own file
         s.paint(5, 5, 3);
         s.next();
         s.saved("case/a_lmp.tiff", {5, 5, 3});
         // The file being replaced is now one that the program wrote itself, so no further copy is
         // set aside.
         EXPECT_FALSE(QFileInfo::exists(s.path("case/a_lmp.tiff.orig.2")));
     }},
    {"images of one name in two folders, saved outside their tree, keep a file each",
     [](Session& s) {
         s.image("root/case01/image.png");
         s.image("root/case02/image.png");
         // The folder lies outside the image tree, so the path below the dropped folder's parent
         // is repeated in it, giving out/root/case01 and out/root/case02 for two equal file names.
         s.chooseSaveFolder("out");
         s.drop({"root"});
         s.autosave(true);
         s.paint(1, 1, 1);
         s.next();
         s.paint(2, 2, 4);
         s.next();                                         // at the end: saved, stays
         EXPECT_EQ(s.shown(), 2);
         s.saved("out/root/case01/image_lmp.tiff", {1, 1, 1});
         // Each file is also checked for a zero at the other image's stroke, because finding the
         // right label alone would not reveal a mix of both.
         s.saved("out/root/case01/image_lmp.tiff", {2, 2, 0});
         s.saved("out/root/case02/image_lmp.tiff", {2, 2, 4});
         s.saved("out/root/case02/image_lmp.tiff", {1, 1, 0});
         EXPECT_EQ(s.mapFiles("root"), QStringList());
     }},
    {"one base name with two extensions: the second image takes the whole file name",
     [](Session& s) {
         s.image("d/scan.png");
         s.image("d/scan.bmp");
         // These bytes are no label map and tell nothing about their image. The first image to
         // save under the name takes it over, and the old content is kept as .orig.
         s.writeBytes("d/scan_lmp.tiff", "whose is this?");
         s.drop({"d"});
         s.autosave(true);
         // The bitmap sorts before the PNG. This is asserted because the remaining steps depend on
         // which image gets the short name.
         ASSERT_EQ(s.w().series().records().at(0).img_fn, s.path("d/scan.bmp"));
         s.paint(0, 0, 5);
         s.next();
         s.paint(0, 0, 6);
         s.prev();
         s.saved("d/scan_lmp.tiff", {0, 0, 5});           // it records scan.bmp from now on
         s.saved("d/scan.png_lmp.tiff", {0, 0, 6});
         EXPECT_EQ(s.bytes("d/scan_lmp.tiff.orig"), "whose is this?");
         // A reload finds each image's own file.
         s.drop({"d"});
         ASSERT_EQ(static_cast<int>(s.w().series().records().size()), 2);
         // The masks of a record are name and array pairs, so this reads the first map's pixel. A
         // 6 here would mean that the other image's file had been picked up.
         EXPECT_EQ(s.w().series().records().at(0).mask.at(0).second.value({0, 0}), 5);
     }},
    {"a second run with the same chosen save folder finds the saved maps",
     [](Session& s) {
         s.image("series/p1/a.png");
         s.image("series/p2/a.png");
         s.chooseSaveFolder("labels");
         s.drop({"series"});
         s.autosave(true);
         s.paint(4, 4, 7);
         s.next();
         s.saved("labels/series/p1/a_lmp.tiff", {4, 4, 7});
         s.window.reset();                                 // the program ends

         s.openWindow();
         s.chooseSaveFolder("labels");
         s.drop({"series"});
         // The label is read from the record right after the load, before a stroke is made, so it
         // can only have come from disk.
         EXPECT_EQ(s.w().series().records().at(0).mask.at(0).second.value({4, 4}), 7);
         s.autosave(true);
         s.paint(6, 6, 8);                                 // adds to what was saved
         s.next();
         s.saved("labels/series/p1/a_lmp.tiff", {6, 6, 8});
         s.next();                                         // p2 only passed: no file
         EXPECT_FALSE(QFileInfo::exists(s.path("labels/series/p2/a_lmp.tiff")));
     }},
    {"a workspace series loaded twice finds its files in the working folder",
     [](Session& s) {
         // The first axis counts slices, so the array gives three images of 10 rows by 12 columns,
         // named ws.stack[0] to ws.stack[2].
         s.workspace().set("stack", core::NdArray(core::DType::UInt8, {3, 10, 12}));
         s.dropWorkspace("ws.stack");
         ASSERT_EQ(s.w().series().records().size(), 3u);
         s.autosave(true);
         s.paint(2, 3, 9);
         s.next();
         s.paint(3, 2, 10);
         s.next();
         s.saved("ws.stack[0]_lmp.tiff", {2, 3, 9});
         s.saved("ws.stack[1]_lmp.tiff", {3, 2, 10});

         s.dropWorkspace("ws.stack");
         // The stroke was painted at x 2, y 3 and arrays are indexed row first, so it is read at
         // {3, 2}. Unequal coordinates make swapped axes show up as a failure.
         EXPECT_EQ(s.w().series().records().at(0).mask.at(0).second.value({3, 2}), 9);
         EXPECT_EQ(s.w().series().records().at(1).mask.at(0).second.value({2, 3}), 10);
         s.next();
         s.next();                                         // passed again: nothing rewritten as empty
         EXPECT_FALSE(QFileInfo::exists(s.path("ws.stack[2]_lmp.tiff")));
     }},
    {"images merely passed get no file, and their files stay as they are",
     [](Session& s) {
         for (const char* name : {"p/a.png", "p/b.png", "p/c.png"}) s.image(name);
         // The file has the program's label-map name but unreadable content, so any rewrite of it
         // in passing would change these bytes.
         s.writeBytes("p/b_lmp.vrk", "not read, not written");
         s.drop({"p"});
         s.autosave(true);
         s.next();
         s.next();
         s.prev();
         // The file list counts from 0 and the index box from 1, so these two jumps go to the
         // first and the third image.
         s.panel().comboBox_current_fn->setCurrentIndex(0);
         s.panel().spinBox_current_idx->setValue(3);
         // The list covers the whole session folder, which also rules out files written somewhere
         // other than beside the images.
         EXPECT_EQ(s.mapFiles(), QStringList{"p/b_lmp.vrk"});
         EXPECT_EQ(s.bytes("p/b_lmp.vrk"), "not read, not written");
     }},
    {"closing with unsaved edits: autosave saves, otherwise the user is asked",
     [](Session& s) {
         s.image("c/a.png");
         s.drop({"c"});
         s.w().show();
         s.autosave(true);
         s.paint(1, 2, 3);
         s.w().close();
         s.saved("c/a_lmp.tiff", {1, 2, 3});
         EXPECT_TRUE(s.prompts.calls.empty());

         // Closing only hid the window and the session still holds it, so it is shown again for
         // the next part with the same image loaded.
         s.w().show();
         s.autosave(false);
         s.paint(2, 2, 4);
         s.w().close();                                    // cancelled: stays open, nothing written
         EXPECT_TRUE(s.w().isVisible());
         // The first close ran with autosave on and asked nothing, so exactly one question must
         // have been recorded by now.
         ASSERT_EQ(s.prompts.calls.size(), 1u);
         EXPECT_EQ(s.prompts.calls[0].title, "Unsaved changes");
         s.answer(QMessageBox::Save);
         s.w().close();
         EXPECT_FALSE(s.w().isVisible());
         s.saved("c/a_lmp.tiff", {2, 2, 4});

         s.w().show();
         s.paint(3, 3, 5);
         s.answer(QMessageBox::Discard);
         s.w().close();
         EXPECT_FALSE(s.w().isVisible());
         s.window.reset();                                 // discarded: not saved on the way out
         s.saved("c/a_lmp.tiff", {3, 3, 0});
     }},
    {"the host's window closing asks while it can show a box; a window destroyed unasked saves",
     [](Session& s) {
         s.image("h/a.png");
         auto hostWindow = std::make_unique<QWidget>();
         // The window becomes a child of the host, so closing the host has to consult it about
         // unsaved edits.
         s.openWindow(hostWindow.get());
         hostWindow->show();
         s.drop({"h"});
         s.autosave(false);
         s.paint(0, 1, 6);
         hostWindow->close();                              // cancelled: the host stays open
         // Cancelling the child's question has to stop the host from closing too, otherwise the
         // edits would go with it.
         EXPECT_TRUE(hostWindow->isVisible());
         EXPECT_FALSE(QFileInfo::exists(s.path("h/a_lmp.tiff")));
         s.answer(QMessageBox::Save);
         hostWindow->close();
         EXPECT_FALSE(hostWindow->isVisible());
         s.saved("h/a_lmp.tiff", {0, 1, 6});

         s.paint(1, 0, 7);
         (void)s.window.release();                         // owned by the host, which destroys it
         // Deleting the host also destroys the child window, with autosave off and no chance to
         // ask. The stroke must then reach the file rather than vanish.
         hostWindow.reset();
         s.saved("h/a_lmp.tiff", {1, 0, 7});
     }},
    {"a new load with unsaved edits: autosave saves, otherwise the user is asked",
     [](Session& s) {
         s.image("one/a.png");
         s.image("two/b.png");
         s.drop({"one"});
         s.autosave(true);
         s.paint(5, 1, 2);
         s.drop({"two"});
         s.saved("one/a_lmp.tiff", {5, 1, 2});
         // The new series is in place, so the save of the old one happened on the way and did not
         // hold up the load.
         EXPECT_EQ(s.w().series().records().front().img_fn, s.path("two/b.png"));

         s.autosave(false);
         s.paint(5, 2, 3);
         s.drop({"one"});                                  // cancelled: the series stays
         EXPECT_EQ(s.w().series().records().front().img_fn, s.path("two/b.png"));
         // The stroke at x 5, y 2 is still in memory at {2, 5}, so a cancelled load costs the user
         // nothing.
         EXPECT_EQ(s.w().series().records().at(0).mask.at(0).second.value({2, 5}), 3);
         EXPECT_FALSE(QFileInfo::exists(s.path("two/b_lmp.tiff")));
         s.answer(QMessageBox::Save);
         s.drop({"one"});
         EXPECT_EQ(s.w().series().records().front().img_fn, s.path("one/a.png"));
         s.saved("two/b_lmp.tiff", {5, 2, 3});
         // This label was saved when the series was first left, so it shows that the reload read
         // the file back and did not start empty.
         EXPECT_EQ(s.w().series().records().at(0).mask.at(0).second.value({1, 5}), 2);
     }},
    {"a jump with the index box or the file list with unsaved edits",
     [](Session& s) {
         for (const char* name : {"j/a.png", "j/b.png", "j/c.png"}) s.image(name);
         s.drop({"j"});
         s.autosave(true);
         s.paint(7, 7, 1);
         s.panel().spinBox_current_idx->setValue(3);
         EXPECT_EQ(s.shown(), 3);
         s.saved("j/a_lmp.tiff", {7, 7, 1});

         s.autosave(false);
         s.paint(8, 8, 2);
         s.panel().spinBox_current_idx->setValue(1);       // cancelled: both boxes stay on c
         EXPECT_EQ(s.shown(), 3);
         // Both controls must return to the third image, index 2 in the list. If one kept the
         // refused value, it would name an image that is not on screen.
         EXPECT_EQ(s.panel().comboBox_current_fn->currentIndex(), 2);
         s.panel().comboBox_current_fn->setCurrentIndex(1);
         EXPECT_EQ(s.shown(), 3);
         EXPECT_EQ(s.panel().comboBox_current_fn->currentIndex(), 2);
         EXPECT_FALSE(QFileInfo::exists(s.path("j/c_lmp.tiff")));
         // The list was already set to 1 and turned back to 2, so setting it to 1 again below is a
         // real change that triggers the jump.
         s.answer(QMessageBox::Save);
         s.panel().comboBox_current_fn->setCurrentIndex(1);
         EXPECT_EQ(s.shown(), 2);
         s.saved("j/c_lmp.tiff", {8, 8, 2});

         s.paint(9, 9, 3);
         s.answer(QMessageBox::Discard);
         s.panel().spinBox_current_idx->setValue(1);
         EXPECT_EQ(s.shown(), 1);
         // The stroke on b was discarded, so moving away must not create a file for it.
         EXPECT_FALSE(QFileInfo::exists(s.path("j/b_lmp.tiff")));
     }},
    {"discarded edits are gone when the image is shown again, and a damaged file stays protected",
     [](Session& s) {
         s.image("x/a.png");
         s.image("x/b.png");
         s.writeBytes("x/a_lmp.tiff", damaged);
         s.drop({"x"});
         s.autosave(false);
         s.paint(3, 3, 2);
         s.answer(QMessageBox::Discard);
         s.next();
         EXPECT_EQ(s.shown(), 2);
         s.prev();
         // Going back shows the state before the stroke, so discarding has to clear the record
         // itself and not merely skip the save.
         EXPECT_EQ(s.w().series().records().at(0).mask.at(0).second.value({3, 3}), 0);
         EXPECT_FALSE(s.w().series().hasUnsavedChanges(0));
         // The record was reset by the discard, but it must still know that the file on disk could
         // not be read. Without that, the save below would overwrite the damaged file and keep no
         // copy.
         EXPECT_TRUE(s.w().series().labelFileUnreadable(0));
         s.autosave(true);
         s.paint(4, 4, 5);
         s.next();
         EXPECT_EQ(s.bytes("x/a_lmp.tiff.orig"), damaged);
         s.saved("x/a_lmp.tiff", {4, 4, 5});
         // The discarded stroke must not come back with the later save.
         s.saved("x/a_lmp.tiff", {3, 3, 0});
     }},
    {"a full disk during autosave leaves the earlier file whole and the edit in the window",
     [](Session& s) {
         s.image("full/a.png");
         s.image("full/b.png");
         s.drop({"full"});
         s.autosave(true);
         s.paint(1, 1, 3);
         s.next();
         s.saved("full/a_lmp.tiff", {1, 1, 3});
         const QByteArray before = s.bytes("full/a_lmp.tiff");
         s.prev();
         s.paint(2, 2, 4);
         {
             // The limit holds only within these braces, so the checks after them run with normal
             // limits. The file being saved has to be larger than 200 bytes for the write to fail.
             const FileSizeLimit full(200);
             s.next();
         }
         // The window stays on the first image, since moving on would take the unsaved stroke out
         // of the user's sight.
         EXPECT_EQ(s.shown(), 1);
         EXPECT_TRUE(s.w().statusbar->currentMessage().startsWith("Autosave failed"))
             << s.w().statusbar->currentMessage().toStdString();
         // Comparing all bytes shows that the failed write never touched the old file, not even in
         // part.
         EXPECT_EQ(s.bytes("full/a_lmp.tiff"), before);
         EXPECT_EQ(s.mapFiles("full"), QStringList{"full/a_lmp.tiff"});   // no temporary file left
         EXPECT_TRUE(s.w().series().hasUnsavedChanges(0));
         s.next();                                         // room again: the edit reaches the file
         EXPECT_EQ(s.shown(), 2);
         s.saved("full/a_lmp.tiff", {2, 2, 4});
     }},
    {"autosave that cannot write keeps the user on the image",
     [](Session& s) {
         s.image("f/a.png");
         s.image("f/b.png");
         // A plain file stands where a parent folder would be needed, so blocked/inside cannot be
         // created and each save into it must fail.
         s.writeBytes("blocked", "a file where the save folder should be");
         // The folder is queued first because the button's click asks for it at once.
         s.prompts.answers.push_back(s.path("blocked/inside"));
         s.panel().pushButton_savefolder->click();
         s.drop({"f"});
         s.autosave(true);
         s.paint(1, 1, 1);
         s.next();
         EXPECT_EQ(s.shown(), 1);
         EXPECT_TRUE(s.w().statusbar->currentMessage().startsWith("Autosave failed"));
         EXPECT_EQ(s.w().series().records().at(0).mask.at(0).second.value({1, 1}), 1);
         // A usable folder is chosen next, and the same stroke then saves without being painted
         // again. As this is the images' own folder, the file lands directly beside the image.
         s.prompts.answers.push_back(s.path("f"));
         s.panel().pushButton_savefolder->click();
         s.next();
         EXPECT_EQ(s.shown(), 2);
         s.saved("f/a_lmp.tiff", {1, 1, 1});
     }},
    {"a damaged file of ours that the user's loader reads anyway is kept before a save replaces it",
     [](Session& s) {
         s.image("g/a.png");
         s.image("g/b.png");
         s.writeBytes("g/a_lmp.tiff", damaged);
         // This loader never opens the file it is given and returns a map with 9 at the first
         // pixel, so the load succeeds although the bytes on disk are unreadable.
         s.chooseCustomLabelLoader("import numpy as np\n"
                                   "def load_label_map(file_path, app_name='tessary'):\n"
                                   "    m = np.zeros((10, 12), dtype=np.uint8)\n"
                                   "    m[0, 0] = 9\n"
                                   "    return ({'Default': m}, None)\n");
         s.drop({"g"});
         EXPECT_EQ(s.shownLabel(0, 0), 9);
         s.autosave(true);
         s.paint(1, 1, 3);
         s.next();
         // A successful custom load says nothing about the file itself, so the original bytes must
         // still be set aside before they are replaced.
         EXPECT_EQ(s.bytes("g/a_lmp.tiff.orig"), damaged);
         s.saved("g/a_lmp.tiff", {1, 1, 3});
         // The label supplied by the loader was on screen when the user painted, so it is saved
         // together with the stroke.
         s.saved("g/a_lmp.tiff", {0, 0, 9});
     }},
};

// A label-map file belongs to one image: found again wherever it was saved, never shown on another
// image, never replaced unseen.
const Row identityRows[] = {
    {"a chosen save folder keeps two patients with the same file names apart",
     [](Session& s) {
         // The second argument sets the picture's content. Different numbers make two different
         // pictures, and equal names with different content are what this row is about.
         s.image("root/case01/image.png", 10);
         s.image("root/case02/image.png", 20);
         s.chooseSaveFolder("out");
         s.drop({"root/case01"});
         s.autosave(true);
         s.paint(1, 1, 1);
         s.drop({"root/case02"});                          // saves case01's stroke on the way
         EXPECT_EQ(s.shownLabel(1, 1), 0);                 // not case01's stroke
         s.paint(2, 2, 2);
         s.drop({"root/case01"});
         EXPECT_EQ(s.shownLabel(1, 1), 1);
         EXPECT_EQ(s.shownLabel(2, 2), 0);
         // The folders were dropped one at a time, yet the path still includes root, which keeps
         // the two cases apart.
         s.saved("out/root/case01/image_lmp.tiff", {1, 1, 1});
         s.saved("out/root/case01/image_lmp.tiff", {2, 2, 0});
         s.saved("out/root/case02/image_lmp.tiff", {2, 2, 2});
         s.saved("out/root/case02/image_lmp.tiff", {1, 1, 0});
     }},
    {"maps saved with the whole tree loaded are found with one case loaded, and in a new run",
     [](Session& s) {
         s.image("tree/case01/image.png", 10);
         s.image("tree/case02/image.png", 20);
         s.chooseSaveFolder("out");
         s.drop({"tree"});
         s.autosave(true);
         s.paint(3, 3, 4);
         s.next();
         // Only one case is loaded now, so the path below the dropped folder is shorter than it
         // was when the file was saved.
         s.drop({"tree/case01"});
         EXPECT_EQ(s.shownLabel(3, 3), 4);
         s.paint(4, 4, 5);
         s.drop({"tree/case02"});
         s.saved("out/tree/case01/image_lmp.tiff", {3, 3, 4});
         s.saved("out/tree/case01/image_lmp.tiff", {4, 4, 5});
         // The two saves, one from the whole tree and one from a single case, must meet in the
         // same file. A second entry would mean that the place depends on what was dropped.
         EXPECT_EQ(s.mapFiles("out"), QStringList{"out/tree/case01/image_lmp.tiff"});

         s.window.reset();                                 // a new run: the folder chosen after the load
         s.openWindow();
         s.drop({"tree/case01"});
         // No save folder is known to the new window yet and nothing lies beside the image, so
         // there is nothing to show.
         EXPECT_EQ(s.shownLabel(3, 3), 0);
         s.chooseSaveFolder("out");
         EXPECT_EQ(s.shownLabel(3, 3), 4);                 // the labels saved there are shown at once
         s.autosave(true);
         s.paint(5, 5, 6);
         s.w().close();
         s.saved("out/tree/case01/image_lmp.tiff", {5, 5, 6});
         // The file was recognised as the image's own, so adding to it must not leave a copy
         // behind.
         EXPECT_FALSE(QFileInfo::exists(s.path("out/tree/case01/image_lmp.tiff.orig")));
     }},
    {"an image replaced by another picture of the same name: its old labels are neither shown nor written over",
     [](Session& s) {
         s.image("p/scan.png", 10);
         s.drop({"p"});
         s.autosave(true);
         s.paint(1, 2, 3);
         s.w().close();
         s.saved("p/scan_lmp.tiff", {1, 2, 3});
         s.image("p/scan.png", 90);                        // another picture now carries the name
         s.openWindow();
         s.drop({"p"});
         // The file name still fits, so a 0 here means that the labels were held back because of
         // the picture's content.
         EXPECT_EQ(s.shownLabel(1, 2), 0);
         EXPECT_TRUE(s.status().contains("labels of an earlier version of this image")) << s.status().toStdString();
         EXPECT_FALSE(s.status().contains("labels of scan.png")) << s.status().toStdString();
         s.autosave(true);
         s.paint(2, 1, 7);
         s.w().close();
         s.saved("p/scan.png_lmp.tiff", {2, 1, 7});       // the other name: the first file stays
     }},
    {"two windows on one folder: the second save joins the first one's strokes",
     [](Session& s) {
         s.image("two/a.png");
         // An empty map is written first so that both windows load an existing file. Each then
         // holds an outdated state of it once the other has saved.
         host::FileIO::write_stack_image_file(s.path("two/a_lmp.tiff"), core::NdArray(core::DType::UInt8, {10, 12}),
                                              core::LabelColorTable(), host::records::tiffDescription({}, {"Default"}));
         s.drop({"two"});                                  // both windows read the same file
         Session other;                                    // a second window on the same files
         other.window.reset();
         other.openWindow();
         QMimeData mime;
         mime.setUrls({QUrl::fromLocalFile(s.path("two"))});
         // The drop handler is called directly. The folder walk it starts has to be awaited before
         // loading can be finished, or the second window would have no image to paint on.
         other.w()._handle_drop(&mime);
         tessary::droppedFolderWalk(other.w()).waitForLatest();
         other.finishLoading();
         s.autosave(true);
         s.paint(1, 1, 1);
         s.w().close();                                    // A saves
         other.autosave(true);
         other.paint(2, 2, 2);
         other.w().close();                                // B saves over what A wrote
         EXPECT_EQ(s.mapFiles("two"), QStringList{"two/a_lmp.tiff"});
         s.saved("two/a_lmp.tiff", {2, 2, 2});
         // Window B loaded the file before this stroke existed, so finding it after B's save
         // proves that B read the disk again before writing.
         s.saved("two/a_lmp.tiff", {1, 1, 1});
     }},
    {"maps given from a folder: the edits saved since are what a second load shows",
     [](Session& s) {
         s.image("g/img/ct_1.png");
         QDir().mkpath(s.path("g/masks"));
         core::NdArray given(core::DType::UInt8, {10, 12});
         // The 9 at the first pixel marks the given map, so later checks can tell its content from
         // the user's strokes.
         given.at<std::uint8_t>({0, 0}) = 9;
         host::FileIO::write_stack_image_file(s.path("g/masks/ct_1_mask.tiff"), given, core::LabelColorTable(),
                                              host::records::tiffDescription({}, {"Default"}));
         const auto loadWithMasks = [&] { s.loadWithMapFolder("g/img", "g/masks"); };
         loadWithMasks();
         EXPECT_EQ(s.shownLabel(0, 0), 9);
         s.autosave(true);
         s.paint(3, 3, 2);
         s.w().close();
         s.saved("g/img/ct_1_lmp.tiff", {3, 3, 2});
         // The saved file holds the given label as well as the stroke, so showing that file on the
         // next load loses nothing of the given map.
         s.saved("g/img/ct_1_lmp.tiff", {0, 0, 9});
         s.w().show();
         loadWithMasks();
         EXPECT_EQ(s.shownLabel(3, 3), 2);                 // the saved edits, newer than the given map
         // The status has to say why the folder that the user picked is not what is shown.
         EXPECT_TRUE(s.status().contains("newer than")) << s.status().toStdString();
         s.paint(4, 4, 3);
         s.w().close();
         s.saved("g/img/ct_1_lmp.tiff", {4, 4, 3});
         EXPECT_FALSE(QFileInfo::exists(s.path("g/img/ct_1_lmp.tiff.orig")));
     }},
    {"a custom label loader is never handed the program's own files",
     [](Session& s) {
         s.image("u/a.png");
         s.image("u/b.png");
         s.chooseCustomLabelLoader();
         s.drop({"u"});
         s.autosave(true);
         s.paint(1, 1, 6);
         s.next();
         s.saved("u/a_lmp.tiff", {1, 1, 6});
         s.drop({"u"});                                    // the next load reads its own file itself
         EXPECT_EQ(s.shownLabel(1, 1), 6);
         s.autosave(false);
         s.paint(2, 2, 7);
         s.answer(QMessageBox::Discard);
         s.next();                                         // discarded: read again as it is on disk,
         s.prev();                                         // off the GUI thread
         // The reread runs in the background, so the record may not be usable yet when prev()
         // returns. Reading labels before it is ready would test nothing.
         ASSERT_TRUE(testsupport::serveEventsUntil(
             [&] { return s.w().series().usableRecord(s.w().series().currentIndex()) != nullptr; }));
         EXPECT_EQ(s.shownLabel(1, 1), 6);
         // The discarded 7 is gone while the saved 6 remains, so the image shows what is on disk
         // and not a leftover of the edit.
         EXPECT_EQ(s.shownLabel(2, 2), 0);
         s.autosave(true);
         s.paint(3, 3, 8);
         s.next();
         s.saved("u/a_lmp.tiff", {3, 3, 8});
         s.saved("u/a_lmp.tiff", {1, 1, 6});
         EXPECT_FALSE(QFileInfo::exists(s.path("u/a_lmp.tiff.orig")));
     }},
    {"label maps named after their images pair by name, not by position",
     [](Session& s) {
         // In plain text order ct_10 comes before ct_2, in numeric order after it. If images and
         // maps were sorted differently and paired by position, the labels would be swapped.
         for (const char* name : {"n/img/ct_1.png", "n/img/ct_2.png", "n/img/ct_10.png"}) s.image(name);
         QDir().mkpath(s.path("n/masks"));
         for (int k : {1, 2, 10}) {
             core::NdArray map(core::DType::UInt8, {10, 12});
             // Each map carries its own number at the first pixel, so a wrong pairing can be seen
             // from the label alone.
             map.at<std::uint8_t>({0, 0}) = static_cast<std::uint8_t>(k);
             host::FileIO::write_stack_image_file(s.path(QStringLiteral("n/masks/ct_%1_mask.tiff").arg(k)), map,
                                                  core::LabelColorTable(), host::records::tiffDescription({}, {"Default"}));
         }
         s.loadThroughDialog([&](tessary::Dorvel& d) {
             d.ui->radioButton_im_folder->click();
             d.ui->lineEdit_filter->setText("*.png");
             d.ui->lineEdit_folder->setText(s.path("n/img"));
             d.ui->checkBox_lmp->setChecked(true);
             d.ui->radioButton_lmp_folder->click();
             d.ui->lineEdit_lmp_filter->setText("*.tiff");
             d.ui->lineEdit_lmp_folder->setText(s.path("n/masks"));
         });
         for (int i = 0; i < 3; ++i) {
             const QString name = QFileInfo(s.w().series().records().at(static_cast<std::size_t>(i)).img_fn).baseName();
             // The expected label is cut from the image name: ct_10 without its first three
             // characters is 10. The check therefore holds whatever order the series has.
             EXPECT_EQ(s.w().series().records().at(static_cast<std::size_t>(i)).mask.at(0).second.value({0, 0}),
                       name.mid(3).toInt()) << name.toStdString();
         }
     }},
    {"one case against a tree of cases takes its own case's map",
     [](Session& s) {
         s.image("t/img/case02/image.png");
         for (int k : {1, 2}) {
             // Both cases get a map with the same file name, holding 1 for case01 and 2 for
             // case02, so only the folder can tell them apart.
             core::NdArray map(core::DType::UInt8, {10, 12});
             map.at<std::uint8_t>({0, 0}) = static_cast<std::uint8_t>(k);
             QDir().mkpath(s.path(QStringLiteral("t/labels/case0%1").arg(k)));
             host::FileIO::write_stack_image_file(s.path(QStringLiteral("t/labels/case0%1/image_lmp.tiff").arg(k)), map,
                                                  core::LabelColorTable(), host::records::tiffDescription({}, {"Default"}));
         }
         s.loadThroughDialog([&](tessary::Dorvel& d) {
             d.ui->radioButton_im_folder->click();
             d.ui->lineEdit_filter->setText("*.png");
             d.ui->lineEdit_folder->setText(s.path("t/img/case02"));
             d.ui->checkBox_lmp->setChecked(true);
             d.ui->radioButton_lmp_folder->click();
             // The maps lie one folder below the one entered, so subfolders must be included for
             // them to be found.
             d.ui->checkBox_lmp_rec->setChecked(true);
             d.ui->lineEdit_lmp_filter->setText("*.tiff");
             d.ui->lineEdit_lmp_folder->setText(s.path("t/labels"));
         });
         EXPECT_EQ(s.shownLabel(0, 0), 2);
     }},
    {"a file name depends on the image alone, and three names that meet keep a file each",
     [](Session& s) {
         s.image("q/scan.png", 10);
         s.drop({"q"});
         s.autosave(true);
         s.paint(1, 1, 1);
         s.w().close();
         s.saved("q/scan_lmp.tiff", {1, 1, 1});
         s.image("q/scan.tif", 20);                        // another image of the same stem appears
         s.w().show();
         s.drop({"q"});
         ASSERT_EQ(s.w().series().records().size(), 2u);
         // The existing file stays with scan.png although scan.tif shares its stem, so a newcomer
         // does not change the place of an image saved earlier.
         EXPECT_EQ(s.w().series().records().at(0).mask.at(0).second.value({1, 1}), 1);   // scan.png's own
         EXPECT_EQ(s.w().series().records().at(1).mask.at(0).second.value({1, 1}), 0);

         s.image("r/a.png", 10);
         s.image("r/a.bmp", 20);
         // For a.png.png, cutting the last extension leaves a.png, which is also the whole name of
         // the first image. Even the longer form of a file name can therefore be wanted twice.
         s.image("r/a.png.png", 30);
         s.drop({"r"});
         for (int k = 0; k < 3; ++k) {
             // Image k gets label k + 1 at (k, k): 1 at (0, 0), 2 at (1, 1) and 3 at (2, 2).
             // Position and value together identify the image.
             s.paint(k, k, k + 1);
             s.next();
         }
         s.w().close();
         // Every stroke is in some file of its own image, and no file holds two images' strokes.
         int strokes = 0;
         for (const QString& file : s.mapFiles("r")) {
             const host::LabelMapRead read = host::FileIO::read_label_map(s.path(file));
             ASSERT_TRUE(read.maps) << file.toStdString();
             int inFile = 0;
             // Counts how many of the three strokes this file holds. At most one is allowed per
             // file, and the total of three then shows that none was lost.
             for (int k = 0; k < 3; ++k) inFile += read.maps->at(0).second.value({k, k}) == k + 1 ? 1 : 0;
             EXPECT_LE(inFile, 1) << file.toStdString();
             strokes += inFile;
         }
         EXPECT_EQ(strokes, 3);
     }},
    {"saved label maps are not images: the dialog's scan leaves them out, and a reused workspace name",
     [](Session& s) {
         // The image is a TIFF on purpose, so the dialog's *.tiff filter also matches its saved
         // map, and only the program's own check can leave that out.
         s.image("v/a.tiff", 10);
         s.drop({"v"});
         s.autosave(true);
         s.paint(1, 1, 1);
         s.w().close();
         s.saved("v/a_lmp.tiff", {1, 1, 1});
         s.w().show();
         s.loadThroughDialog([&](tessary::Dorvel& d) {
             d.ui->radioButton_im_folder->click();
             d.ui->lineEdit_filter->setText("*.tiff");
             d.ui->lineEdit_folder->setText(s.path("v"));
         });
         EXPECT_EQ(s.w().series().imagePaths(), QStringList{s.path("v/a.tiff")});

         core::NdArray first(core::DType::UInt8, {10, 12});
         // The array is filled with 5 here and with 99 later. Name and shape stay the same, so the
         // values alone reveal that the data has changed.
         first.asMat().setTo(5);
         s.workspace().set("scan", first);
         s.dropWorkspace("ws.scan");
         s.paint(2, 2, 3);
         s.dropWorkspace("ws.scan");                       // saves it on the way
         s.saved("ws.scan_lmp.tiff", {2, 2, 3});
         core::NdArray other(core::DType::UInt8, {10, 12});
         other.asMat().setTo(99);
         s.workspace().set("scan", other);                 // the name now holds other data
         s.dropWorkspace("ws.scan");
         EXPECT_EQ(s.shownLabel(2, 2), 0);                 // not the earlier data's labels
         s.paint(3, 3, 4);
         s.dropWorkspace("ws.scan");                       // its own file, beside the earlier data's
         EXPECT_EQ(s.shownLabel(3, 3), 4);
         EXPECT_EQ(s.shownLabel(2, 2), 0);
         const QStringList files = s.mapFiles().filter("ws.scan");
         // The count is asserted first. The loop then takes the file that lacks the plain name as
         // the second one, without assuming how it is called.
         ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
         for (const QString& file : files)
             if (file != "ws.scan_lmp.tiff") s.saved(file, {3, 3, 4});
     }},
    {"a maps folder with maps for some images only: each map on its own image, the others their own file",
     [](Session& s) {
         for (const char* name : {"p/img/a.png", "p/img/b.png", "p/img/c.png"}) s.image(name);
         QDir().mkpath(s.path("p/masks"));
         for (const char* name : {"a", "c"}) {
             core::NdArray map(core::DType::UInt8, {10, 12});
             // The label is the character code of the image's letter, 97 for a and 99 for c, so
             // the checks can compare with the letter itself.
             map.at<std::uint8_t>({0, 0}) = static_cast<std::uint8_t>(name[0]);
             host::FileIO::write_stack_image_file(s.path(QStringLiteral("p/masks/%1_mask.tiff").arg(QLatin1String(name))), map,
                                                  core::LabelColorTable(), host::records::tiffDescription({}, {"Default"}));
         }
         // The given maps are read before the load so that a later rewrite of them can be noticed,
         // even one with equal labels.
         const QByteArray aMask = s.bytes("p/masks/a_mask.tiff"), cMask = s.bytes("p/masks/c_mask.tiff");
         s.loadThroughDialog([&](tessary::Dorvel& d) {
             d.ui->radioButton_im_folder->click();
             d.ui->lineEdit_filter->setText("*.png");
             d.ui->lineEdit_folder->setText(s.path("p/img"));
             d.ui->checkBox_lmp->setChecked(true);
             d.ui->radioButton_lmp_folder->click();
             d.ui->lineEdit_lmp_filter->setText("*.tiff");
             d.ui->lineEdit_lmp_folder->setText(s.path("p/masks"));
         });
         EXPECT_EQ(s.shownLabel(0, 0), 'a');
         s.autosave(true);
         s.next();
         // Pairing by position would give b the second map, with label 99, so a 0 here shows that
         // it was left without one.
         EXPECT_EQ(s.shownLabel(0, 0), 0);                 // b has no map: not a's, not c's
         s.paint(1, 1, 2);
         s.next();                                         // saves b beside its image
         EXPECT_EQ(s.shownLabel(0, 0), 'c');
         s.saved("p/img/b_lmp.tiff", {1, 1, 2});
         // The first pixel is zero in the saved file too, so no neighbour's map slipped in while b
         // was written.
         s.saved("p/img/b_lmp.tiff", {0, 0, 0});
         EXPECT_EQ(s.bytes("p/masks/a_mask.tiff"), aMask);   // maps only looked at stay as they are
         EXPECT_EQ(s.bytes("p/masks/c_mask.tiff"), cMask);
         EXPECT_EQ(s.mapFiles("p/img"), QStringList{"p/img/b_lmp.tiff"});
     }},
    {"two windows with one chosen save folder: the second save joins the first one's strokes",
     [](Session& s) {
         s.image("w/a.png");
         s.chooseSaveFolder("out");
         s.drop({"w"});
         Session other;                                    // a second window, the same save folder
         other.window.reset();
         other.openWindow();
         // The second window keeps its own choice of save folder, so it has to be pointed to the
         // first one's folder by the same route a user takes.
         other.prompts.answers.push_back(s.path("out"));
         other.panel().pushButton_savefolder->click();
         QMimeData mime;
         mime.setUrls({QUrl::fromLocalFile(s.path("w"))});
         other.w()._handle_drop(&mime);
         tessary::droppedFolderWalk(other.w()).waitForLatest();
         other.finishLoading();
         s.autosave(true);
         s.paint(1, 1, 1);
         s.w().close();                                    // A saves into the save folder
         other.autosave(true);
         other.paint(2, 2, 2);
         other.w().close();                                // B saves over a file it never read
         EXPECT_EQ(s.mapFiles("out"), QStringList{"out/w/a_lmp.tiff"});
         s.saved("out/w/a_lmp.tiff", {2, 2, 2});
         // The file did not exist when window B loaded, so B cannot rely on having seen it earlier
         // and must look at the place again when it saves.
         s.saved("out/w/a_lmp.tiff", {1, 1, 1});
     }},
};

// Runs the rows about which image a file belongs to. They are kept apart from the other table, so
// a failure already tells which of the two promises was broken.
TEST(LabelsOnDisk, EachLabelMapFileBelongsToOneImage)
{
    for (const Row& row : identityRows) {
        SCOPED_TRACE(row.name);
        Session session;
        row.run(session);
        session.expectOnDisk();
    }
}

TEST(LabelsOnDisk, NoLabelWrittenEarlierIsLost)
{
    // The row's name is attached to each failure inside it, which is needed because the rows share
    // this one test.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Session session;
        row.run(session);
        // This runs after the row's own checks, even when one of them ended the row early, as a
        // fatal assertion returns only from the row's lambda.
        session.expectOnDisk();
    }
}

}  // namespace
