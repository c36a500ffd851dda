/*
 * Checks the colours a Python syntax highlighter gives to a text document, by reading them back
 * from the layout of each line. One case colours a fixed script in a single pass and compares
 * chosen characters with the highlighter's own format for the expected role. The other edits the
 * document as an editor would, and checks that closing a triple-quoted string also recolours the
 * line below it.
 */
#include "host/python/PythonHighlighter.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using host::PythonHighlighter;
using Role = PythonHighlighter::Role;

namespace {

// The foreground colour the highlighter gave the character at `column` of line `line`, or an
// invalid colour when it left the character alone.
QColor colourAt(const QTextDocument& document, int line, int column)
{
    // Lines count from 0, and the line must exist, because an invalid block has no layout to read.
    const QTextBlock block = document.findBlockByNumber(line);
    QColor found;
    // Highlighting is stored as extra format ranges on the block's layout, not in the document's
    // character formats. A range with start 4 and length 3 covers columns 4 to 6; where ranges
    // overlap, the last one wins.
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length) found = range.format.foreground().color();
    return found;
}

TEST(PythonHighlighter, ColoursEachKindOfToken)
{
    QTextDocument document;
    document.setPlainText(
        "@staticmethod\n"                           // 0
        "def load(path):  # say \"hi\"\n"           // 1
        "    s = r'a # b' + \"c\\\"d\" + str(0x1F)\n"  // 2
        "    text = \"\"\"first\n"                  // 3
        "def inside  # still text\n"                // 4
        "end\"\"\" + len(x) * 2.5e3\n"              // 5
        "    return 'x'\n");                        // 6
    PythonHighlighter highlighter(&document, QStringLiteral("dark"));
    // Colours the whole document before it returns, so this case needs no event loop.
    highlighter.rehighlight();
    auto colour = [&](Role role) { return highlighter.format(role).foreground().color(); };

    struct Case { int line, column; Role role; const char* what; };
    const std::vector<Case> cases = {
        {0, 1, Role::Decorator, "decorator"},
        {1, 0, Role::Keyword, "def"},
        {1, 4, Role::Definition, "defined name"},
        {1, 17, Role::Comment, "comment"},
        {1, 25, Role::Comment, "quote inside a comment"},
        {2, 8, Role::String, "string prefix"},
        {2, 11, Role::String, "# inside a string"},
        {2, 22, Role::String, "escaped quote inside a string"},
        {2, 28, Role::Builtin, "builtin"},
        {2, 33, Role::Number, "hex number"},
        {3, 11, Role::String, "opening triple quotes"},
        {4, 0, Role::String, "keyword inside a triple-quoted string"},
        {4, 13, Role::String, "# inside a triple-quoted string"},
        {5, 2, Role::String, "end of the triple-quoted string"},
        {5, 10, Role::Builtin, "builtin after the string"},
        {5, 19, Role::Number, "float with exponent"},
        {6, 4, Role::Keyword, "return"},
        {6, 12, Role::String, "single-quoted string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colourAt(document, c.line, c.column), colour(c.role)) << c.what;
    EXPECT_FALSE(colourAt(document, 2, 4).isValid()) << "a plain name stays plain";
    EXPECT_FALSE(colourAt(document, 5, 16).isValid()) << "a name after the string stays plain";
}

TEST(PythonHighlighter, ClosingATripleQuotedStringRecoloursTheLinesAfterIt)
{
    QTextDocument document;
    document.documentLayout();  // as in an editor: edits are reported (and highlighted) only with a layout
    document.setPlainText("x = '''open\nreturn 1\n");
    PythonHighlighter highlighter(&document, QStringLiteral("dark"));
    QCoreApplication::processEvents();  // the first full pass runs from the event loop
    const QColor string = highlighter.format(Role::String).foreground().color();
    EXPECT_EQ(colourAt(document, 1, 0), string);

    QTextCursor cursor(document.findBlockByNumber(0));
    // The cursor starts at the beginning of the line; inserting at its end makes the line x =
    // '''open'''.
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText("'''");
    // No events are processed between the edit and this check, so the next line must be recoloured
    // during the insertion itself.
    EXPECT_EQ(colourAt(document, 1, 0), highlighter.format(Role::Keyword).foreground().color());
}

}  // namespace
