// The folder matcher: wildcards, sets, `**`, dot files, link loops, letter case and sorting, on a
// small temporary tree.
#include "series/GlobMatcher.h"

#include "core/Errors.h"
#include "core/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tessary::matchFiles;

namespace {

// Checks `matchFiles` against a small real folder tree, comparing whole lists so that order counts
// as much as content. `SetUp` builds the tree through `touch` and then adds two links. `match`
// runs the matcher and cuts the tree's own path off each result, so the expected lists can be
// written as short relative paths. The last two tests do without the fixture: one compares strings
// directly, the other scans a folder of its own with the cancel flag already set.
class GlobMatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* file : {"a.png", "B.png", "c.txt", ".hidden.png", "x1.png", "x2.png", "xa.png", "sub/d.png",
                                 "sub/deep/e.png", "sub/deep/f.tiff", "Other/g.PNG"})
            touch(file);
        // A link to a folder, and a loop back to the top beneath it.
        ASSERT_TRUE(QFile::link(dir.filePath("sub"), dir.filePath("link")));
        // Has to follow the `touch` calls, which create `sub/deep`. A scan that descended into
        // this link would come back to the top and list the same files again under
        // `sub/deep/loop`.
        ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("sub/deep/loop")));
    }

    // Returns void because `ASSERT_TRUE` needs that; a failure leaves this function only, and
    // `SetUp` goes on with the next file.
    void touch(const QString& relative)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // The matches relative to the tree, in the order they came.
    QStringList match(const QString& pattern, bool recursive)
    {
        QStringList relative;
        // The matcher answers with native separators, so the prefix must have them too or the
        // comparison below would miss.
        const QString prefix = QDir::toNativeSeparators(dir.path());
        for (const QString& path : matchFiles(dir.path(), pattern, recursive)) {
            // `**` also matches the top folder, which has nothing after the prefix and is written
            // as ".". For the rest, one more character goes for the separator: with prefix
            // `/tmp/t` (6), `/tmp/t/sub/d.png` is cut at 7 to `sub/d.png`.
            if (path == prefix) relative << QStringLiteral(".");
            else relative << QDir::fromNativeSeparators(path.mid(prefix.size() + 1));
        }
        return relative;
    }

    QTemporaryDir dir;
};

TEST_F(GlobMatcherTest, PatternTable)
{
    struct Case {
        const char* pattern;
        bool recursive;
        QStringList expected;
    };
    const Case cases[] = {
        {"*.png", false, {".hidden.png", "B.png", "a.png", "x1.png", "x2.png", "xa.png"}},
        {"x?.png", false, {"x1.png", "x2.png", "xa.png"}},
        {"x[0-9].png", false, {"x1.png", "x2.png"}},
        {"x[!0-9].png", false, {"xa.png"}},
        {"[aB].png", false, {"B.png", "a.png"}},
        {"*.PNG", false, {}},  // letter case counts
        {"*", false, {".hidden.png", "B.png", "Other", "a.png", "c.txt", "link", "sub", "x1.png", "x2.png", "xa.png"}},
        {"sub/*.png", false, {"sub/d.png"}},
        {"*/d.png", false, {"link/d.png", "sub/d.png"}},  // a link in the middle is followed
        {"*.png", true,
         {".hidden.png", "B.png", "a.png", "sub/d.png", "sub/deep/e.png", "x1.png", "x2.png", "xa.png"}},
        {"deep/*", true, {"sub/deep/e.png", "sub/deep/f.tiff", "sub/deep/loop"}},
        {"**/*.tiff", false, {"sub/deep/f.tiff"}},
        {"**", false, {".", "Other", "sub", "sub/deep"}},  // folders only, links not descended
        {"sub/**/e.png", false, {"sub/deep/e.png"}},
        {"missing", false, {}},
        {"c.txt", false, {"c.txt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match(QString::fromUtf8(c.pattern), c.recursive), c.expected)
            << c.pattern << (c.recursive ? " recursive" : "");
}

TEST_F(GlobMatcherTest, EmptyCasesAndRefusedPatterns)
{
    // A missing folder, or a file given as the folder, yields an empty list, while an absolute or
    // empty pattern throws.
    EXPECT_TRUE(matchFiles(dir.filePath("nowhere"), "*", true).isEmpty());
    EXPECT_TRUE(matchFiles(dir.filePath("a.png"), "*", true).isEmpty());
    EXPECT_THROW(matchFiles(dir.path(), "/etc/*", false), core::ValueError);
    EXPECT_THROW(matchFiles(dir.path(), "", false), core::ValueError);
}

TEST_F(GlobMatcherTest, AnUnclosedSetIsOneClearErrorNotAWarningPerFile)
{
    // Set up before the calls so that it covers them all; the test ends by expecting no records.
    core::LogCapture log;
    for (const bool recursive : {false, true}) {
        try {
            matchFiles(dir.path(), "*.[png", recursive);
            ADD_FAILURE() << "an unclosed [ was taken";
        } catch (const core::ValueError& e) {
            EXPECT_STREQ(e.what(), "The file filter \"*.[png\" has a \"[\" without its closing \"]\".");
        }
    }
    // `filterError` returns the message instead of throwing it, and an empty string for a pattern
    // it accepts.
    EXPECT_EQ(tessary::filterError("sub/[ab"), "The file filter \"sub/[ab\" has a \"[\" without its closing \"]\".");
    EXPECT_EQ(tessary::filterError("*.[pP]ng"), "");
    EXPECT_TRUE(log.records().empty());
}

TEST_F(GlobMatcherTest, PathsAreTheFolderJoinedWithTheMatch)
{
    const QStringList withSlash = matchFiles(dir.path() + "/", "a.png", false);
    ASSERT_EQ(withSlash.size(), 1);
    EXPECT_EQ(withSlash.first(), QDir::toNativeSeparators(dir.filePath("a.png")));

    // The current folder belongs to the whole process, so it is put back for later tests. The
    // check in between is an `EXPECT`, which lets the restore run even when it fails.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(matchFiles("sub", "*.png", false), QStringList{QDir::toNativeSeparators("sub/d.png")});
    QDir::setCurrent(saved);
}

// In UTF-16 the pair for U+1F600 begins with D83D, which is below FF5E, so comparing unit by unit
// would give the opposite order.
TEST(GlobMatcherOrderTest, CodePointOrder)
{
    using tessary::codePointLess;
    EXPECT_TRUE(codePointLess("B", "a"));
    EXPECT_TRUE(codePointLess("a", "ab"));
    EXPECT_FALSE(codePointLess("ab", "ab"));
    // U+1F600 (a surrogate pair in UTF-16) sorts after U+FF5E, as code points do.
    EXPECT_TRUE(codePointLess(QStringLiteral("\uFF5E"), QString::fromUcs4(U"\U0001F600")));
}

TEST(GlobMatcherCancelTest, ACancelledScanStopsEarly)
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i) QDir().mkpath(dir.filePath(QStringLiteral("d%1/e").arg(i)));
    // Set before the scan starts, so the result does not depend on timing. The folders made above
    // would otherwise match `*`.
    std::atomic_bool cancelled{true};
    EXPECT_TRUE(matchFiles(dir.path(), "*", true, &cancelled).isEmpty());
}

}  // namespace
