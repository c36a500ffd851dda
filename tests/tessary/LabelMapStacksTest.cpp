// A label-map file written by another tool may hold several maps as the planes or channels of one
// page: the window shows the first, and a save keeps the file before replacing it, naming the copy.
#include "LabelsOnDiskSession.h"

#include <QProcess>

namespace {

// Runs a Python snippet with NumPy and tifffile, as a user's script does; sys.argv[1] is the home folder.
void runPython(Session& s, const QByteArray& script)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral(PYTHON3_EXECUTABLE), {"-c", QString::fromUtf8(script), s.home()});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAll().toStdString();
}

struct StackCase {
    const char* name;
    const char* script;   // writes three maps (label 1, 2, 3 at one pixel each) into d/a_lmp.tiff
};

// tifffile writes a stack of three maps as one page of three samples (planar or interleaved): the
// window shows the first, and the other two live only in that file.
const StackCase stackCases[] = {
    {"three maps stacked first, written with tifffile's defaults",
     "import sys, numpy as np, tifffile\n"
     "m = np.zeros((3, 10, 12), np.uint8)\n"
     "m[0, 1, 1] = 1; m[1, 2, 2] = 2; m[2, 3, 3] = 3\n"
     "tifffile.imwrite(sys.argv[1] + '/d/a_lmp.tiff', m)\n"},
    {"three maps as the channels of one page",
     "import sys, numpy as np, tifffile\n"
     "m = np.zeros((10, 12, 3), np.uint8)\n"
     "m[1, 1, 0] = 1; m[2, 2, 1] = 2; m[3, 3, 2] = 3\n"
     "tifffile.imwrite(sys.argv[1] + '/d/a_lmp.tiff', m)\n"},
};

TEST(LabelMapStacks, AStackFromAnotherToolIsNotCutToItsFirstMapBySave)
{
    for (const StackCase& c : stackCases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.image("d/a.png");
        s.image("d/b.png");
        QDir().mkpath(s.path("d"));
        runPython(s, c.script);
        const QByteArray written = s.bytes("d/a_lmp.tiff");
        s.drop({"d"});
        // The note says the file holds more than is shown.
        EXPECT_TRUE(s.w().label_file_note_view->text().contains("holds maps of several planes"))
            << s.w().label_file_note_view->text().toStdString();
        s.autosave(true);
        s.paint(5, 5, 4);
        s.next();
        ASSERT_EQ(s.shown(), 2) << s.status().toStdString();
        s.saved("d/a_lmp.tiff", {5, 5, 4});
        s.saved("d/a_lmp.tiff", {1, 1, 1});
        s.expectOnDisk();
        // The second and third maps are still on disk: in the file, or in a copy the status names.
        const core::LabelMapDict now = host::FileIO::read_label_map(s.path("d/a_lmp.tiff")).maps.value_or(core::LabelMapDict());
        bool inFile = false;
        for (const auto& [name, map] : now)
            inFile = inFile || (map.ndim() == 2 && (map.value({2, 2}) == 2 || map.value({3, 3}) == 3));
        const bool kept = s.bytes("d/a_lmp.tiff.orig") == written && s.status().contains(s.path("d/a_lmp.tiff.orig"));
        EXPECT_TRUE(inFile || kept) << "maps in the file now: " << now.keys().join(", ").toStdString()
                                    << "; status: " << s.status().toStdString()
                                    << "; files: " << s.mapFiles("d").join(", ").toStdString();
    }
}

}  // namespace
