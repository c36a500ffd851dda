// Path list files: the reader's line ends, blank lines, quotes and byte-order mark; the writer's
// round trips, its atomic replacement, and where a selection's list file goes.
#include "tessary/dialogs/DialogLoadImg/PathListFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tessary::parsePathList;
using tessary::pathListFileLocation;
using tessary::readPathListFile;
using tessary::writePathListFile;

namespace {

// The marker text for a failed open keeps a missing file distinct from an empty one in
// comparisons.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Returns void because ASSERT_TRUE needs that. A failure leaves only this helper, and the calling
// test goes on. The data is flushed when file is destroyed at the end.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(PathListFileTest, ReaderTable)
{
    // Marks that are kept come back as U+FEFF inside the entry, invisible in most output, so the
    // expected values spell it out.
    const QString bom = QString(QChar(0xFEFF));
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList entries;
    };
    // A line end closes a line rather than starting a new one, so "a.png\n" is one entry and
    // "a.png\n\n" is two. Each line is then trimmed: "a.png\n\n  b.png  \n   \n" has four lines
    // and gives "a.png", "", "b.png" and "".
    const Case cases[] = {
        {"empty file", "", {}},
        {"last line without line end", "a.png\nb.png", {"a.png", "b.png"}},
        {"one final line end adds nothing", "a.png\n", {"a.png"}},
        {"a second final line end adds an empty entry", "a.png\n\n", {"a.png", ""}},
        {"blank lines stay as empty entries", "a.png\n\n  b.png  \n   \n", {"a.png", "", "b.png", ""}},
        {"CR LF", "a.png\r\n\r\nb.png\r\n", {"a.png", "", "b.png"}},
        {"lone CR", "a.png\r\rb.png\r", {"a.png", "", "b.png"}},
        {"mixed line ends", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"tabs and other white space trimmed", "\t/x/a.png \x0b\f\n", {"/x/a.png"}},
        {"quotes stay", "\"/x/a b.png\"\n'/y'\n", {"\"/x/a b.png\"", "'/y'"}},
        {"inner blanks stay", " /x/a  b.png ", {"/x/a  b.png"}},
        {"a leading byte-order mark is dropped", "\xEF\xBB\xBF/x/a.png\n", {"/x/a.png"}},
        {"only one mark is dropped", "\xEF\xBB\xBF\xEF\xBB\xBF/x/a.png", {bom + "/x/a.png"}},
        {"a mark inside stays", "/x/a.png\n\xEF\xBB\xBF/x/b.png", {"/x/a.png", bom + "/x/b.png"}},
        {"UTF-8 names", "/x/\xC3\xA9t\xC3\xA9.png", {QStringLiteral("/x/\u00e9t\u00e9.png")}},
    };
    for (const auto& c : cases) {
        const auto entries = parsePathList(c.bytes);
        // Has to stop the test here, because the next line dereferences the result.
        ASSERT_TRUE(entries.has_value()) << c.name;
        EXPECT_EQ(*entries, c.entries) << c.name;
    }
    // The bytes FF and FE do not occur in valid UTF-8. One bad line fails the whole list instead
    // of being skipped, which would shift the later positions.
    EXPECT_FALSE(parsePathList("/x/\xFF\xFE.png\n").has_value()) << "bytes that are not text";
}

TEST(PathListFileTest, ReadingAMissingFileFails)
{
    QTemporaryDir dir;
    EXPECT_FALSE(readPathListFile(dir.filePath("missing.txt")).has_value());
    // A folder exists but cannot be read as a list, and must fail like a missing file.
    EXPECT_FALSE(readPathListFile(dir.path()).has_value());
}

TEST(PathListFileTest, WrittenFilesReadBackWithPositionsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    struct Case {
        QStringList selection;
        QByteArray bytes;
        QStringList readBack;
    };
    // Blank entries are written as empty lines, not left out. In the second case the four entries
    // become four lines, so "/x/c.png" stays at index 3 after reading back.
    const Case cases[] = {
        {{"/x/a.png", "/x/b.png"}, "/x/a.png\n/x/b.png\n", {"/x/a.png", "/x/b.png"}},
        {{"  /x/a.png ", "", "  ", "/x/c.png"}, "/x/a.png\n\n\n/x/c.png\n", {"/x/a.png", "", "", "/x/c.png"}},
        {{"\"/q/a.png\""}, "\"/q/a.png\"\n", {"\"/q/a.png\""}},
        {{QStringLiteral("/x/\u00e9.png")}, "/x/\xC3\xA9.png\n", {QStringLiteral("/x/\u00e9.png")}},
    };
    // The cases share one path, so a shorter list following a longer one also shows that no old
    // bytes remain.
    for (const auto& c : cases) {
        ASSERT_TRUE(writePathListFile(path, c.selection));
        EXPECT_EQ(readBytes(path), c.bytes);
        EXPECT_EQ(readPathListFile(path), c.readBack);
    }
}

TEST(PathListFileTest, FailedWriteLeavesTheGoodFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("selected_images.txt");
    writeBytes(path, "/x/good.png\n");
    // A lone surrogate cannot be encoded: the write fails after the first entry was encoded.
    const QStringList broken{"/x/a.png", QStringLiteral("/x/") + QChar(0xD800) + QStringLiteral(".png")};
    EXPECT_FALSE(writePathListFile(path, broken));
    // Comparing the bytes shows that the failed write neither emptied the old file nor left its
    // first entry there.
    EXPECT_EQ(readBytes(path), QByteArray("/x/good.png\n"));
    // A target in a folder that does not exist is reported as a failure as well.
    EXPECT_FALSE(writePathListFile(dir.filePath("missing/sub/list.txt"), {"/x/a.png"}));
}

TEST(PathListFileTest, ListFileGoesBesideTheFirstNonBlankEntry)
{
    const QString name = QStringLiteral("selected_images.txt");
    struct Case {
        QStringList entries;
        std::optional<QString> target;
    };
    // Entries are trimmed, blank ones are skipped, and the first one left decides. A bare "1.png"
    // has no folder, so the result is the bare file name. For "/data//d//1.png" the slashes before
    // the file name shrink to one, while the earlier double slash stays. With only blanks there is
    // no target.
    const Case cases[] = {
        {{"/data/a/1.png", "/other/2.png"}, QString("/data/a/selected_images.txt")},
        {{"", "  ", "/data/b/1.png"}, QString("/data/b/selected_images.txt")},
        {{"  /data/c/1.png  "}, QString("/data/c/selected_images.txt")},
        {{"1.png"}, QString("selected_images.txt")},
        {{"rel/1.png"}, QString("rel/selected_images.txt")},
        {{"/1.png"}, QString("/selected_images.txt")},
        {{"/data//d//1.png"}, QString("/data//d/selected_images.txt")},
        {{"", " "}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pathListFileLocation(c.entries, name), c.target) << c.entries.join("|").toStdString();
}

}  // namespace
