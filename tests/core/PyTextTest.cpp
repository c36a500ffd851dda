/*
 * Pins the path and text helpers of core::py to literal results, many of them in tables that pair
 * an input with its expected output. Each path check prints its input, so a failure inside a loop
 * names the row that broke. Where no answer exists, commonpath must throw core::ValueError with
 * the exact message text. The tests share only the u() helper and no state, so they can run in any
 * order.
 */
#include "core/Errors.h"
#include "core/PyText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace py = core::py;

namespace {
// Reads up to the terminating zero, so a literal with an embedded U+0000 would be cut short there.
QString u(const char16_t* text) { return QString::fromUtf16(text); }
}  // namespace

TEST(PyText, SplitextKeepsLeadingDotNamesWhole)
{
    // Leading dots of the last component never start an extension: "a/.b.c" splits at its second
    // dot, while "..png" stays whole. A dot in a directory name, as in "a.b/c", does not count
    // either.
    const struct { const char* path; const char* root; const char* ext; } cases[] = {
        {"/data/case01/img_007.png", "/data/case01/img_007", ".png"},
        {"scan.final.tif", "scan.final", ".tif"},
        {".bashrc", ".bashrc", ""},
        {"a/.b.c", "a/.b", ".c"},
        {"..png", "..png", ""},
        {"foo...", "foo..", "."},
        {"a.", "a", "."},
        {"a.b/c", "a.b/c", ""},
        {"/x/.", "/x/.", ""},
        {"noext", "noext", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto [root, ext] = py::splitext(QString::fromUtf8(c.path));
        EXPECT_EQ(root, c.root) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}

TEST(PyText, BasenameDirnameAndJoinFollowPosixpath)
{
    // The directory loses its trailing slashes unless it consists of slashes alone: "a/b//c" gives
    // "a/b", but "//a" keeps "//".
    const struct { const char* path; const char* base; const char* dir; } cases[] = {
        {"/data/case01/img.png", "img.png", "/data/case01"},
        {"img.png", "img.png", ""},
        {"a/b/", "", "a/b"},
        {"a/b//c", "c", "a/b"},
        {"/", "", "/"},
        {"//a", "a", "//"},
        {"///a//b", "b", "///a"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(py::basename(QString::fromUtf8(c.path)), c.base) << c.path;
        EXPECT_EQ(py::dirname(QString::fromUtf8(c.path)), c.dir) << c.path;
    }
    EXPECT_EQ(py::join("", "a.txt"), "a.txt");
    EXPECT_EQ(py::join("/d", "a.txt"), "/d/a.txt");
    EXPECT_EQ(py::join("/d/", "a.txt"), "/d/a.txt");
    // An absolute component discards everything joined before it, so "/d" and "e" vanish and only
    // "f" is appended to "/abs".
    EXPECT_EQ(py::join("/d", QStringList{"e", "/abs", "f"}), "/abs/f");
}

TEST(PyText, CommonpathComparesWholeComponents)
{
    // "/data/a" and "/database" share five leading characters but no component, which leaves the
    // root. Empty and "." components are dropped before comparing.
    const struct { QStringList paths; const char* common; } cases[] = {
        {{"/data/a", "/data/a"}, "/data/a"},
        {{"/data/ab/x", "/data/ac/y"}, "/data"},
        {{"/data/a", "/database"}, "/"},
        {{"/a//./b/", "/a/b/c"}, "/a/b"},
        {{"rel/x", "rel/y"}, "rel"},
        {{"a", "b"}, ""},
        {{"", "a"}, ""},
        {{"/only"}, "/only"},
    };
    for (const auto& c : cases) EXPECT_EQ(py::commonpath(c.paths), c.common) << c.paths.join(" ").toStdString();

    // FAIL() returns from the test, and an exception of another type is not caught here, so either
    // one fails the test.
    try {
        py::commonpath({});
        FAIL() << "an empty list has no common path";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "commonpath() arg is an empty sequence");
    }
    try {
        py::commonpath({"/a", "b"});
        FAIL() << "absolute and relative paths have no common path";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Can't mix absolute and relative paths");
    }
}

TEST(PyText, SplitlinesBreaksAtEveryPythonLineBoundary)
{
    // "\r\n" counts as one boundary. The letters after the hex escapes must not be hex digits: an
    // "a" to "f" there would be absorbed into the escape.
    EXPECT_EQ(py::splitlines(u(u"a\nb\r\nc\rd\ve\ff\x1cg\x1dh\x1ei\x85j\u2028k\u2029l")),
              (QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}));
    // The final newline ends the line "y" and opens no empty one, hence three entries.
    EXPECT_EQ(py::splitlines("x\n\ny\n"), (QStringList{"x", "", "y"}));
    EXPECT_EQ(py::splitlines(u(u"a\x1f b\t")), (QStringList{u(u"a\x1f b\t")}));  // unit separator and tab break nothing
    EXPECT_EQ(py::splitlines(""), QStringList{});
    EXPECT_EQ(py::splitlines("\n"), QStringList{""});
    // With true each line keeps its own terminator, and "\r\n" stays in one piece.
    EXPECT_EQ(py::splitlines("x\r\n\ny\r", true), (QStringList{"x\r\n", "\n", "y\r"}));
}

TEST(PyText, StripRemovesUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(py::strip(u(u" \t\n\x0b\x0c\r\x1c\x1f\x85\u00a0\u1680\u2000\u200a\u2028\u202f\u205f\u3000ws.scan \u3000")),
              "ws.scan");
    EXPECT_EQ(py::strip(u(u"\ufeffdef f\u200b")), u(u"\ufeffdef f\u200b"));  // BOM and zero-width space stay
    EXPECT_EQ(py::lstrip("  a b  "), "a b  ");
    EXPECT_EQ(py::rstrip("  a b  "), "  a b");
    EXPECT_EQ(py::strip(" \n "), "");
    EXPECT_FALSE(py::isSpace(0x180E));
    EXPECT_FALSE(py::isSpace(0x200B));
    // The unit separator is white space for strip although splitlines does not break at it.
    EXPECT_TRUE(py::isSpace(0x1F));
}

TEST(PyText, CodePointOrderPutsAstralCharactersLast)
{
    // In UTF-16, U+1F600 begins with the surrogate 0xD83D, which is below 0xFF21, so comparing
    // code units would wrongly sort it before U+FF21.
    QStringList names{u(u"\U0001F600"), u(u"\uFF21"), "b", "B", "a", "ab"};
    std::sort(names.begin(), names.end(), py::codePointLess);
    EXPECT_EQ(names, (QStringList{"B", "a", "ab", "b", u(u"\uFF21"), u(u"\U0001F600")}));
}
