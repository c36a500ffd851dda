// The label-map TIFF that a save writes opens in the readers people use beside this program:
// tifffile (the whole stack at once), Pillow (page by page) and ImageMagick, with every map as
// it was saved. Missing readers fail the test in CI (the install script brings them) and skip it
// elsewhere.

#include "FileIOTestData.h"

#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"
#include "host/fileio/JsonArrays.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace records = host::records;

struct ProcessRun {
    int exitCode = -1;
    QString output;
};

ProcessRun run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted() || !process.waitForFinished(120000)) return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

// The interpreter the build found (Debian's, where python3-tifffile installs), not whichever is first on PATH.
const QString kPython = QStringLiteral(PYTHON3_EXECUTABLE);

bool inCi() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

// Skips (or, in CI, fails) when the Python module is not there.
bool havePythonModule(const char* module)
{
    return run(kPython, {QStringLiteral("-c"), QStringLiteral("import %1").arg(QLatin1String(module))}).exitCode == 0;
}

// Reads the file with tifffile.imread and Pillow and compares every page with the raw N x H x W
// bytes in `expected`; prints what disagrees.
const char* kCheckScript = R"(
import sys, json
import numpy as np
import tifffile
from PIL import Image
path, expected_path, n, h, w = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:6])
expected = np.fromfile(expected_path, dtype=np.uint8).reshape(n, h, w)
stack = tifffile.imread(path)
stack = stack.reshape(n, h, w) if stack.size == n * h * w else stack
assert stack.shape == (n, h, w), ('tifffile shape', stack.shape)
assert np.array_equal(stack, expected), 'tifffile pixels differ'
with tifffile.TiffFile(path) as tif:
    description = json.loads(tif.pages[0].description)
assert description['map_names'] == sys.argv[6:], ('names', description['map_names'])
print('notes=' + description['notes'])
image = Image.open(path)
assert image.n_frames == n, ('Pillow frames', image.n_frames)
for k in range(n):
    image.seek(k)
    assert image.mode == 'P', image.mode
    assert np.array_equal(np.array(image), expected[k]), ('Pillow pixels differ on page', k)
print('all pages read')
)";

TEST(PeerReaders, ASavedLabelMapTiffOpensInTifffilePillowAndImageMagick)
{
    const bool tools = havePythonModule("tifffile") && havePythonModule("PIL") && havePythonModule("numpy") &&
                       run(QStringLiteral("identify"), {QStringLiteral("-version")}).exitCode == 0;
    if (!tools) {
        if (inCi()) FAIL() << "python3-tifffile, python3-pil or imagemagick is missing: scripts/install-deps.sh installs them";
        GTEST_SKIP() << "tifffile, Pillow or ImageMagick is not installed here";
    }
    QTemporaryDir dir;
    core::LabelMapDict maps;
    const QStringList names{QStringLiteral("Default"), QStringLiteral("liver"), QStringLiteral("tumour \u00fc")};
    for (int k = 0; k < names.size(); ++k) maps.set(names[k], fileiotest::paintedMap(37, 53, k + 3));
    // Notes that hold the very text tifffile looks for: written escaped, they must not matter.
    const QString notes = QStringLiteral("checked \"shape\": [3, 37, 53] by hand");
    const records::ImageIdentity image{QStringLiteral("scan.png"), 37, 53, 0x0123456789abcdefull};
    const QString path = dir.filePath(QStringLiteral("scan_lmp.tiff"));
    const core::NdArray stack = fileiotest::stackOf(maps);
    host::FileIO::write_stack_image_file(path, stack, core::LabelColorTable(), records::tiffDescription(notes, names, image));
    const QString expected = dir.filePath(QStringLiteral("expected.bin"));
    fileiotest::writeBytes(expected, QByteArray(static_cast<const char*>(stack.data()), static_cast<qsizetype>(stack.nbytes())));

    QStringList args{QStringLiteral("-c"), QString::fromLatin1(kCheckScript), path, expected, QStringLiteral("3"),
                     QStringLiteral("37"), QStringLiteral("53")};
    args += names;
    const ProcessRun python = run(kPython, args);
    EXPECT_EQ(python.exitCode, 0) << python.output.toStdString();
    EXPECT_TRUE(python.output.contains(QStringLiteral("notes=") + notes)) << python.output.toStdString();
    EXPECT_TRUE(python.output.contains(QStringLiteral("all pages read"))) << python.output.toStdString();

    const ProcessRun identify = run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w x %h\\n"), path});
    EXPECT_EQ(identify.exitCode, 0) << identify.output.toStdString();
    EXPECT_EQ(identify.output.trimmed().split(QLatin1Char('\n')),
              QStringList(3, QStringLiteral("53 x 37")))
        << identify.output.toStdString();

    // Our own reader still finds the image the file records.
    const auto contents = host::FileIO::load_label_map_file(path);
    EXPECT_EQ(records::imageIdentityOf(contents.record), image);
}

// Files written before the size became two numbers record it as "shape": they still name their image.
TEST(PeerReaders, TheImageRecordOfEarlierFilesIsStillRead)
{
    const core::Value earlier(core::ValueDict{
        {QStringLiteral("image"),
         core::Value(core::ValueDict{{QStringLiteral("name"), core::Value(QStringLiteral("scan.png"))},
                                     {QStringLiteral("shape"), core::Value(core::ValueList{core::Value(std::int64_t{37}),
                                                                                            core::Value(std::int64_t{53})})},
                                     {QStringLiteral("fingerprint"), core::Value(QStringLiteral("00000000000000ff"))}})}});
    const records::ImageIdentity expected{QStringLiteral("scan.png"), 37, 53, 0xff};
    EXPECT_EQ(records::imageIdentityOf(earlier), expected);
    const QString written = QString::fromUtf8(
        host::json::dump(host::json::toJson(records::imageValue(expected), QStringLiteral("$ndarray"), {}), false));
    EXPECT_FALSE(written.contains(QStringLiteral("\"shape\""))) << written.toStdString();
}

}  // namespace
