/*
 * Exercises functions that retire Python functions by text alone: a "#deleted" line directly above
 * a "def" line marks that function, and a script may be removed once all its definitions are
 * marked. Each test writes a small script into a temporary folder, calls the functions on its path
 * and compares the returned values and the bytes left on disk. The state lives in the file itself,
 * so every call sees what earlier calls wrote, and the order of calls within a test matters.
 */
#include "utils/ulvenor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessary::ulvenor;

namespace {

// The folder is declared before the path because members are initialised in that order and the
// path is built from the folder. Both go away with the object, along with the script.
struct Script {
    QTemporaryDir dir;
    QString path = dir.filePath("loader.py");
    explicit Script(const QByteArray& text)
    {
        QFile f(path);
        // Opened without text mode, so line endings, form feeds and a byte-order mark reach the
        // disk exactly as the test spells them. The file is flushed and closed when f goes out of
        // scope, before any function under test reads it.
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    // Reads the file again on each call, so it shows what is on disk now, even after a failed
    // marking.
    QByteArray bytes() const
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

// A name that is already marked still has a markResult of true; false means that no definition
// line was found for it.
struct MarkCase {
    const char* what;
    QByteArray before;
    QString name;
    bool deletedBefore;
    bool markResult;
    QByteArray after;  // the file after marking
};

}  // namespace

TEST(Ulvenor, MarkingTable)
{
    // The marker must be the line right above the definition, with no blank line or decorator
    // between. In the decorator case the existing marker sits above "@dec", so a second one is
    // inserted below it. A marking that inserts a line also turns CR LF into LF, whereas an
    // unknown name leaves the bytes as they were.
    const MarkCase cases[] = {
        {"plain definition", "import x\ndef f(a):\n    pass\n", "f", false, true,
         "import x\n#deleted\ndef f(a):\n    pass\n"},
        {"already marked: byte-identical", "x = 1\n#deleted\ndef f():\n    pass\n", "f", true, true,
         "x = 1\n#deleted\ndef f():\n    pass\n"},
        {"marker with blanks around counts", "x\n   #deleted  \ndef f():\n", "f", true, true,
         "x\n   #deleted  \ndef f():\n"},
        {"blank line breaks the marker", "#deleted\n\ndef f():\n", "f", false, true,
         "#deleted\n\n#deleted\ndef f():\n"},
        {"method keeps its tab indentation", "class A:\n\tdef m(self):\n\t\tpass\n", "m", false, true,
         "class A:\n\t#deleted\n\tdef m(self):\n\t\tpass\n"},
        {"decorator: marker goes below it", "#deleted\n@dec\ndef f():\n", "f", false, true,
         "#deleted\n@dec\n#deleted\ndef f():\n"},
        {"first line definition", "def f():\n    pass\n", "f", false, true, "#deleted\ndef f():\n    pass\n"},
        {"only the first of two", "def f():\n    pass\ndef f():\n    pass\n", "f", false, true,
         "#deleted\ndef f():\n    pass\ndef f():\n    pass\n"},
        {"wrong markers", "# deleted\ndef f():\n#Deleted\ndef g():\n", "g", false, true,
         "# deleted\ndef f():\n#Deleted\n#deleted\ndef g():\n"},
        {"unknown name: untouched", "def f():\n    pass", "g", false, false, "def f():\n    pass"},
        {"async def is no definition line", "async def f():\n    pass\n", "f", false, false,
         "async def f():\n    pass\n"},
        {"CR LF comes back as LF", "a\r\ndef f():\r\n", "f", false, true, "a\n#deleted\ndef f():\n"},
        {"last line without break stays so", "a\ndef f(): pass", "f", false, true, "a\n#deleted\ndef f(): pass"},
        {"name without parenthesis keeps its colon", "def f:\n", "f:", false, true, "#deleted\ndef f:\n"},
        {"form feed is a line boundary and comes back", "x\x0c#deleted\x0c" "def f():\n", "f", true, true,
         "x\x0c#deleted\x0c" "def f():\n"},
        {"byte-order mark hides a first-line definition", "\xef\xbb\xbf" "def f():\n", "f", false, false,
         "\xef\xbb\xbf" "def f():\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script script(c.before);
        // This must run before the marking, which would change the answer.
        EXPECT_EQ(is_function_deleted(script.path, c.name), c.deletedBefore);
        EXPECT_EQ(mark_function_deleted(script.path, c.name), c.markResult);
        EXPECT_EQ(script.bytes(), c.after);
        if (c.markResult) {
            // Reading the mark back shows that the inserted line, with its indentation, is one the
            // reader recognises.
            EXPECT_TRUE(is_function_deleted(script.path, c.name));
        }
    }
}

TEST(Ulvenor, FunctionNamesInFileOrderWithDuplicates)
{
    Script script("def a (x):\n  def inner():\n    pass\n'''\ndef in_string():\n'''\ndef a():\n");
    // The scan goes by lines and does not parse Python: the "def" inside the triple-quoted string
    // is listed, the nested one too, and "a" appears twice. The blank in "def a (x)" is not part
    // of the name.
    EXPECT_EQ(iter_file_functions(script.path), (QStringList{"a", "inner", "in_string", "a"}));
}

// Nested functions count as well, so marking both outer ones is not enough to let the file go.
TEST(Ulvenor, FileRemovedOnlyWhenEveryFunctionIsRetired)
{
    Script script("def f():\n    def inner():\n        pass\ndef g():\n    pass\n");
    ASSERT_TRUE(mark_function_deleted(script.path, "f"));
    ASSERT_TRUE(mark_function_deleted(script.path, "g"));
    EXPECT_FALSE(delete_file_if_all_functions_deleted(script.path));  // `inner` is still live
    ASSERT_TRUE(mark_function_deleted(script.path, "inner"));
    EXPECT_TRUE(all_functions_deleted(script.path));
    EXPECT_TRUE(delete_file_if_all_functions_deleted(script.path));
    EXPECT_FALSE(QFile::exists(script.path));
    // The file is already gone, so a repeated call reports false instead of failing.
    EXPECT_FALSE(delete_file_if_all_functions_deleted(script.path));

    Script noDefinitions("x = 1\n");
    // A script without definitions has nothing left unmarked, yet it must be kept; otherwise plain
    // scripts would be deleted.
    EXPECT_FALSE(delete_file_if_all_functions_deleted(noDefinitions.path));
    EXPECT_TRUE(QFile::exists(noDefinitions.path));
}

TEST(Ulvenor, MissingFilesAndFoldersAreNoError)
{
    QTemporaryDir dir;
    // The second path is an existing folder, which cannot be read as a script and must give the
    // same answers as a missing file.
    for (const QString& path : {dir.filePath("missing.py"), dir.path()}) {
        EXPECT_TRUE(iter_file_functions(path).isEmpty());
        EXPECT_FALSE(is_function_deleted(path, "f"));
        EXPECT_FALSE(mark_function_deleted(path, "f"));
        EXPECT_FALSE(delete_file_if_all_functions_deleted(path));
    }
}

TEST(Ulvenor, UndecodableScriptIsAnErrorAndStaysUntouched)
{
    Script script("def f():\n    return '\xff'\n");
    // The byte 0xFF cannot occur in UTF-8. The call has to fail before it writes, since writing
    // back a lossy decoding would damage the script.
    EXPECT_THROW(mark_function_deleted(script.path, "f"), std::runtime_error);
    EXPECT_EQ(script.bytes(), QByteArray("def f():\n    return '\xff'\n"));
}
