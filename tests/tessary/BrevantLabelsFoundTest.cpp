// Saved labels are never hidden, stranded or pushed aside where the program cannot see them: each row
// is a path a user takes (drops, the load dialog, strokes in view A, a second window, a new run, files
// converted or moved between runs) and then reads every label-map file back from disk.
#include "LabelsOnDiskSession.h"

#include "series/LabelMapNaming.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <QLabel>

namespace {

// A label-map TIFF as an earlier version of the program, another program or a script writes it: no
// record of its image.
void writeRecordlessMap(Session& s, const QString& name, std::initializer_list<SavedPixel> pixels)
{
    // The parent folder is made first because a row may write a map where no image was placed, as
    // with g/pred, which exists only through this call.
    QDir().mkpath(QFileInfo(s.path(name)).path());
    // The array is 10 rows by 12 columns and is indexed {y, x}, so a pixel must keep x within
    // 0..11 and y within 0..9. The label is narrowed to 8 bits, so it must stay within 0..255.
    core::NdArray map(core::DType::UInt8, {10, 12});
    for (const SavedPixel& p : pixels) map.at<std::uint8_t>({p.y, p.x}) = static_cast<std::uint8_t>(p.label);
    // The record argument is left empty and the one map is named Default, so nothing in the
    // description ties the file to an image.
    host::FileIO::write_stack_image_file(s.path(name), map, core::LabelColorTable(),
                                         host::records::tiffDescription({}, {"Default"}));
}

// The maps of a file on disk, by name.
core::LabelMapDict mapsOf(Session& s, const QString& name)
{
    // A read that gives no maps becomes an empty dictionary, so callers see an empty key list or a
    // missing map and fail their own expectation.
    const host::LabelMapRead read = host::FileIO::read_label_map(s.path(name));
    return read.maps.value_or(core::LabelMapDict());
}

// Takes x before y like the strokes do, but reads {y, x}. It returns -1 when the file has no map
// of that name, which keeps a missing map apart from an unlabelled pixel, whose value is 0.
int labelIn(Session& s, const QString& file, const QString& map, int x, int y)
{
    // The dictionary is held in a local because the pointer found in it is read on the lines
    // below.
    const core::LabelMapDict maps = mapsOf(s, file);
    const core::NdArray* found = maps.find(map);
    return found ? static_cast<int>(found->value({y, x})) : -1;
}

// Counts over the whole life of the session, so an expected 0 covers each save the row has made up
// to that point.
int choices(const Session& s)
{
    return static_cast<int>(std::count_if(s.prompts.calls.begin(), s.prompts.calls.end(),
                                          [](const testsupport::PromptCall& call) { return call.kind == "choice"; }));
}

// These are positions in the choice prompt. Rows cast them to a message-box button because
// answer() takes that type, so the numbers must follow the order in which the prompt offers its
// choices.
enum Answer { KeepMine = 0, TakeTheirs = 1, KeepBoth = 2 };

// The lambdas capture nothing and work on the session they are given, so rows can be added,
// removed or reordered without affecting each other.
const Row rows[] = {
    {"a record-less file two images share a name with is shown on neither and claimed by neither",
     [](Session& s) {
         // Both images have the stem a, so the name a_lmp.tiff fits either one and the file itself
         // cannot settle which is meant.
         s.image("d/a.png", 40);
         tiffImage(s, "d/a.tif", 60);
         writeRecordlessMap(s, "d/a_lmp.tiff", {{1, 1, 5}});
         const QByteArray before = s.bytes("d/a_lmp.tiff");
         s.drop({"d"});
         s.autosave(true);
         // The file holds label 5 at this pixel, so a 0 here and again after next() shows that
         // neither image took it.
         EXPECT_EQ(s.shownLabel(1, 1), 0);
         EXPECT_TRUE(note(s).contains(s.path("d/a_lmp.tiff"))) << note(s).toStdString();
         s.next();
         EXPECT_EQ(s.shownLabel(1, 1), 0);
         s.paint(2, 2, 3);                                 // on a.tif
         s.prev();
         s.paint(3, 3, 4);                                 // on a.png
         s.next();
         EXPECT_EQ(s.bytes("d/a_lmp.tiff"), before);        // nobody's to write over
         s.saved("d/a_lmp.tiff", {1, 1, 5});
         // With the short name occupied, each image saves under its whole file name. The zero at
         // (1, 1) proves that the 5 from the unclaimed file was not carried into the new one.
         s.saved("d/a.tif_lmp.tiff", {2, 2, 3});
         s.saved("d/a.tif_lmp.tiff", {1, 1, 0});
         s.saved("d/a.png_lmp.tiff", {3, 3, 4});
         s.saved("d/a.png_lmp.tiff", {1, 1, 0});
         s.drop({"d"});                                    // a new load shows each its own
         EXPECT_EQ(s.shownLabel(3, 3), 4);
         EXPECT_EQ(s.shownLabel(1, 1), 0);
     }},
    {"new predictions are shown with the saved corrections named, and a save keeps both",
     [](Session& s) {
         s.image("g/img/ct_1.png");
         writeRecordlessMap(s, "g/pred/ct_1_pred.tiff", {{0, 0, 9}});
         const auto loadWithPredictions = [&] { s.loadWithMapFolder("g/img", "g/pred"); };
         loadWithPredictions();
         s.autosave(true);
         s.paint(3, 3, 2);                                 // a correction
         // The series has a single image, so next() stays where it is, but with autosave on it
         // still writes the stroke.
         s.next();
         EXPECT_EQ(labelIn(s, "g/img/ct_1_lmp.tiff", "Default", 3, 3), 2);
         writeRecordlessMap(s, "g/pred/ct_1_pred.tiff", {{0, 0, 9}, {5, 5, 7}});   // the model runs again
         // The time is pushed a minute ahead because the test writes the correction and the new
         // predictions within moments of each other, too close for a dependable order by file
         // time.
         QFile(s.path("g/pred/ct_1_pred.tiff")).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
         loadWithPredictions();
         // Label 7 at (5, 5) is only in the second set of predictions, so seeing it proves that
         // the new file was read.
         EXPECT_EQ(s.shownLabel(5, 5), 7);
         EXPECT_TRUE(note(s).contains(s.path("g/img/ct_1_lmp.tiff"))) << note(s).toStdString();
         s.paint(6, 6, 3);
         // The answer has to be queued before next(), because the save inside that call is what
         // raises the prompt.
         s.answer(QMessageBox::StandardButton(KeepBoth));
         s.next();
         ASSERT_EQ(s.prompts.calls.back().kind, "choice");
         // Keeping both puts what the window showed under Default and what was on disk under
         // Default_1. The new stroke 3 at (6, 6) is therefore in the first and the correction 2 at
         // (3, 3) in the second.
         EXPECT_EQ(mapsOf(s, "g/img/ct_1_lmp.tiff").keys(), (QStringList{"Default", "Default_1"}));
         EXPECT_EQ(labelIn(s, "g/img/ct_1_lmp.tiff", "Default", 6, 6), 3);
         EXPECT_EQ(labelIn(s, "g/img/ct_1_lmp.tiff", "Default_1", 3, 3), 2);   // the correction, beside
         EXPECT_EQ(s.mapFiles("g/img"), QStringList{"g/img/ct_1_lmp.tiff"});
         s.saved("g/img/ct_1_lmp.tiff", {6, 6, 3});
     }},
    {"a save folder chosen after painting joins the strokes to what was saved there",
     [](Session& s) {
         s.image("series/p1/a.png");
         s.chooseSaveFolder("labels");
         s.drop({"series"});
         s.autosave(true);
         s.paint(1, 1, 3);
         s.next();
         s.window.reset();                                 // day 2: a new run
         // The new window has not been told about the labels folder, so the stroke below is
         // painted without the first day's labels in view.
         s.openWindow();
         s.drop({"series"});
         s.autosave(true);
         s.paint(2, 2, 4);
         s.chooseSaveFolder("labels");
         // Choosing the folder is what brings the two together: 3 at (1, 1) from disk and 4 at (2,
         // 2) from the window touch different pixels, so they can be merged without a question.
         EXPECT_TRUE(note(s).contains("joined to your changes")) << note(s).toStdString();
         s.next();
         s.saved("labels/series/p1/a_lmp.tiff", {1, 1, 3});
         s.saved("labels/series/p1/a_lmp.tiff", {2, 2, 4});
         s.window.reset();                                 // day 3: painted and saved before choosing
         s.openWindow();
         s.drop({"series"});
         s.autosave(true);
         s.paint(3, 3, 5);
         s.next();                                         // beside the image
         s.saved("series/p1/a_lmp.tiff", {3, 3, 5});
         s.chooseSaveFolder("labels");
         // The image now has a file in each of two places. The note may name either one, but it
         // has to name one of them so that the user learns of it.
         EXPECT_TRUE(note(s).contains(s.path("labels/series/p1/a_lmp.tiff")) ||
                     note(s).contains(s.path("series/p1/a_lmp.tiff")))
             << note(s).toStdString();
         s.paint(4, 4, 6);
         s.next();
         // This stroke was first saved beside the image, so finding it here shows that it was
         // carried into the chosen folder as well.
         s.saved("labels/series/p1/a_lmp.tiff", {3, 3, 5});
         s.saved("labels/series/p1/a_lmp.tiff", {4, 4, 6});
         // The strokes of the three days lie on four different pixels, so no pixel ever has two
         // labels to choose between.
         EXPECT_EQ(choices(s), 0);
         EXPECT_EQ(s.mapFiles("labels"), QStringList{"labels/series/p1/a_lmp.tiff"});
     }},
    {"two windows taking turns on one image join each other's strokes",
     [](Session& s) {
         s.image("two/s1.png");
         s.drop({"two"});
         SecondWindow b;
         b.drop(s, "two");
         s.autosave(true);
         b.other.autosave(true);
         // Window A labels column 1 and window B column 2 of the same row, so turn 2 paints (2, 1)
         // and (2, 2). Both are checked after B has written, which means A's stroke must survive
         // B's save.
         for (int turn = 0; turn < 3; ++turn) {
             s.paint(turn, 1, 1);
             s.next();                                     // A saves
             b.other.paint(turn, 2, 2);
             b.other.next();                               // B saves over what A wrote
             s.saved("two/s1_lmp.tiff", {turn, 1, 1});
             s.saved("two/s1_lmp.tiff", {turn, 2, 2});
         }
         EXPECT_EQ(b.other.shownLabel(0, 1), 1);           // each window shows the other's strokes
         EXPECT_EQ(s.mapFiles("two"), QStringList{"two/s1_lmp.tiff"});
         EXPECT_EQ(choices(b.other), 0);
     }},
    {"two windows labelling one pixel differently: the user keeps both",
     [](Session& s) {
         s.image("two/s1.png");
         // The second window reaches the same file by another path, so comparing path text alone
         // would take it for a different one.
         QFile::link(s.path("two"), s.path("linked"));
         s.drop({"two"});
         SecondWindow b;
         b.drop(s, "linked");                              // the same folder through a link
         s.autosave(true);
         b.other.autosave(true);
         s.paint(4, 4, 1);
         s.next();
         b.other.paint(4, 4, 2);
         b.other.paint(5, 5, 2);
         b.other.answer(QMessageBox::StandardButton(KeepBoth));
         b.other.next();
         // Only (4, 4) is disputed, with 1 on disk and 2 in window B. The stroke at (5, 5) meets
         // an unlabelled pixel and adds no further question.
         ASSERT_EQ(choices(b.other), 1);
         EXPECT_EQ(mapsOf(s, "two/s1_lmp.tiff").keys(), (QStringList{"Default", "Default_1"}));
         EXPECT_EQ(labelIn(s, "two/s1_lmp.tiff", "Default", 4, 4), 2);
         EXPECT_EQ(labelIn(s, "two/s1_lmp.tiff", "Default_1", 4, 4), 1);
         EXPECT_EQ(s.mapFiles("two"), QStringList{"two/s1_lmp.tiff"});
     }},
    {"a converted slice keeps its labels; a re-exported one is said to be one, and always has a place",
     [](Session& s) {
         s.image("x/scan.png", 30);
         s.drop({"x"});
         s.autosave(true);
         s.paint(1, 2, 3);
         s.next();
         s.saved("x/scan_lmp.tiff", {1, 2, 3});
         QFile::remove(s.path("x/scan.png"));
         tiffImage(s, "x/scan.tif", 30);                   // the same pixels as a TIFF
         s.drop({"x"});
         // The name and format have changed but the picture has not, and that is enough for the
         // saved labels to follow it.
         EXPECT_EQ(s.shownLabel(1, 2), 3);
         QFile::remove(s.path("x/scan.tif"));
         s.image("x/scan.png", 90);                        // re-exported with other windowing
         s.drop({"x"});
         EXPECT_EQ(s.shownLabel(1, 2), 0);
         EXPECT_TRUE(note(s).contains("earlier version of this image")) << note(s).toStdString();
         // The replaced image is itself called scan.png, so a note about the labels of scan.png
         // would not tell the user which version is meant.
         EXPECT_FALSE(note(s).contains("labels of scan.png")) << note(s).toStdString();
         s.paint(2, 2, 4);
         s.next();
         // The short name still belongs to the first picture, so the second one is saved under the
         // whole file name.
         s.saved("x/scan.png_lmp.tiff", {2, 2, 4});
         s.image("x/scan.png", 120);                       // and once more
         s.drop({"x"});
         s.w().show();
         s.paint(3, 3, 5);
         s.w().close();
         // The window closes only if the stroke found a place, although both ordinary names are
         // now held by earlier pictures.
         EXPECT_FALSE(s.w().isVisible());
         const QStringList files = s.mapFiles("x");
         ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString();
         // The third file puts 16 hexadecimal digits between the image name and the suffix. With
         // no match, value(0) gives an empty string, which the assertion below catches.
         const QString third = files.filter(QRegularExpression("scan\\.png\\.[0-9a-f]{16}_lmp\\.tiff$")).value(0);
         ASSERT_FALSE(third.isEmpty()) << files.join(' ').toStdString();
         s.saved(third, {3, 3, 5});
     }},
    {"saved labels are found after the study folder is renamed, and through a link",
     [](Session& s) {
         s.image("study/a.png", 20);
         s.chooseSaveFolder("labels");
         s.drop({"study"});
         s.autosave(true);
         s.paint(2, 3, 4);
         s.next();
         s.saved("labels/study/a_lmp.tiff", {2, 3, 4});
         QFile::link(s.path("study"), s.path("via-link"));
         s.drop({"via-link"});                             // the save folder was chosen by the real path
         EXPECT_EQ(s.shownLabel(2, 3), 4);
         ASSERT_TRUE(QDir(s.home()).rename("study", "study-2026"));
         s.window.reset();
         s.openWindow();
         s.chooseSaveFolder("labels");
         s.drop({"study-2026"});
         // The labels still lie under labels/study, so they are found although the folder name no
         // longer matches the image's path.
         EXPECT_EQ(s.shownLabel(2, 3), 4);
         s.autosave(true);
         s.paint(3, 3, 5);
         s.next();                                         // saved where the renamed folder belongs now
         // The new file must hold the older stroke too, otherwise saving after a rename would
         // split one image's labels over two files.
         s.saved("labels/study-2026/a_lmp.tiff", {2, 3, 4});
         s.saved("labels/study-2026/a_lmp.tiff", {3, 3, 5});
     }},
    {"two image folders of one name, beside and inside the project, keep a place each",
     [](Session& s) {
         s.image("proj/case01/s.png");
         s.image("case01/s.png");
         // The save folder lies inside proj, so one case01 is a sibling of it and the other is
         // outside the project. Dropping the outer part of the path would give both the same file.
         s.chooseSaveFolder("proj/labels");
         s.autosave(true);
         s.drop({"proj/case01"});
         s.paint(1, 1, 1);
         s.next();
         s.drop({"case01"});
         EXPECT_EQ(s.shownLabel(1, 1), 0);
         EXPECT_TRUE(note(s).startsWith("No saved labels of this image were found in")) << note(s).toStdString();
         s.paint(2, 2, 2);
         s.next();
         s.saved("proj/labels/case01/s_lmp.tiff", {1, 1, 1});
         s.saved("proj/labels/case01/s_lmp.tiff", {2, 2, 0});
         const QStringList files = s.mapFiles("proj/labels");
         ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
         // The image outside the project is recognised by the @up piece in its path, and the
         // crossed zeros show that neither file took the other's stroke.
         s.saved(files.filter("@up").value(0), {2, 2, 2});
         s.saved(files.filter("@up").value(0), {1, 1, 0});
     }},
    {"a form switch, a touched file and workspace images make no copies and lose no file",
     [](Session& s) {
         s.image("f/a.png");
         s.drop({"f"});
         s.autosave(true);
         s.paint(1, 1, 1);
         s.next();
         s.panel().radioButton_vrk->setChecked(true);
         s.paint(2, 2, 2);
         s.next();
         s.panel().radioButton_tiff->setChecked(true);
         s.paint(3, 3, 3);
         s.next();
         // Only the modification time changes, not the content, so the next save must not treat
         // the file as somebody else's and set a copy aside.
         QFile(s.path("f/a_lmp.tiff")).setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime);
         s.paint(4, 4, 4);
         s.next();
         EXPECT_EQ(s.mapFiles("f"), (QStringList{"f/a_lmp.tiff", "f/a_lmp.vrk"}));
         // Label k sits at (k, k), so this also demands stroke 2, which was painted while the
         // other form was selected.
         for (int k = 1; k <= 4; ++k) s.saved("f/a_lmp.tiff", {k, k, k});

         s.workspace().set("stack", core::NdArray(core::DType::UInt8, {2, 10, 12}));
         s.dropWorkspace("ws.stack");
         s.paint(5, 5, 5);
         s.next();
         s.saved("ws.stack[0]_lmp.tiff", {5, 5, 5});
         // The labels were written to the working folder, and choosing another save folder
         // afterwards must not hide them.
         s.chooseSaveFolder("out");
         s.dropWorkspace("ws.stack");
         EXPECT_EQ(s.shownLabel(5, 5), 5);
     }},
    {"a renamed image's label-map file is no image, and a dropped label folder loads nothing",
     [](Session& s) {
         s.image("r/other.png");
         s.image("r/scan.png");
         s.drop({"r"});
         s.autosave(true);
         // other.png comes first in the series, so this step is needed to paint on scan.png.
         s.next();
         s.paint(1, 1, 2);
         s.next();
         s.saved("r/scan_lmp.tiff", {1, 1, 2});
         ASSERT_TRUE(QFile::rename(s.path("r/scan.png"), s.path("r/scan_v2.png")));
         s.drop({"r"});
         EXPECT_EQ(s.w().series().imagePaths(), (QStringList{s.path("r/other.png"), s.path("r/scan_v2.png")}));
         QDir().mkpath(s.path("only"));
         QFile::copy(s.path("r/scan_lmp.tiff"), s.path("only/scan_lmp.tiff"));
         // This copy lacks the usual suffix, so it can be recognised as a label map only by what
         // it contains.
         QFile::copy(s.path("r/scan_lmp.tiff"), s.path("only/notes.tif"));   // renamed by hand
         s.drop({"only"});
         EXPECT_EQ(s.status(), tessary::kOnlyLabelMapFilesDropped);
         // The two images of the previous drop are still loaded, so a refused drop leaves the
         // series alone.
         EXPECT_EQ(s.w().series().imageCount(), 2);
     }},
    {"a saved label-map TIFF opens in tifffile with every map, name and note",
     [](Session& s) {
         s.image("t/a.png");
         s.drop({"t"});
         s.autosave(true);
         s.paint(1, 1, 3);
         s.prompts.answers.push_back(QString("vessels"));         // the new map's name
         s.panel().pushButton_add_map->click();
         QTest::keyClicks(s.w().toolbox_form->plainTextEdit_notes, "checked");
         s.next();
         s.saved("t/a_lmp.tiff", {1, 1, 3});
         // The script reads the maps as pages of one stack and takes names and notes from the JSON
         // in the first page's description.
         const char* script = R"(
import sys, json, tifffile
stack = tifffile.imread(sys.argv[1])
with tifffile.TiffFile(sys.argv[1]) as tif:
    d = json.loads(tif.pages[0].description)
print(stack.shape, int(stack[0, 1, 1]), d['map_names'], d['notes'])
)";
         QProcess python;
         // With the channels merged, a Python traceback appears in the failed comparison below
         // instead of being lost.
         python.setProcessChannelMode(QProcess::MergedChannels);
         python.start(QStringLiteral(PYTHON3_EXECUTABLE), {"-c", script, s.path("t/a_lmp.tiff")});
         // This also fails if the interpreter could not be started, not just when it runs past 60
         // seconds.
         ASSERT_TRUE(python.waitForFinished(60000));
         // The shape means two maps of 10 rows and 12 columns. The 3 is the stroke in the first
         // map, which adding the second must not disturb.
         EXPECT_EQ(QString::fromUtf8(python.readAll()).trimmed(), "(2, 10, 12) 3 ['Default', 'vessels'] checked");
     }},
};

TEST(LabelsFound, NoSavedLabelIsHiddenStrandedOrPushedAside)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A session is built for each row, so files and queued answers cannot leak into the next.
        // A fatal assertion leaves only the row's lambda, so the check of the disk below still
        // runs.
        Session session;
        row.run(session);
        session.expectOnDisk();
        // Nothing pushed aside into a copy the program does not name.
        for (const QString& file : session.mapFiles()) EXPECT_FALSE(file.contains(".orig")) << file.toStdString();
    }
}

}  // namespace
