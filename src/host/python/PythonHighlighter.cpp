/*
 * Colours Python source one text block at a time, in two passes. Regular-expression rules paint
 * words, numbers, decorators and defined names first; a left-to-right scan then paints strings and
 * comments over them. The block state carries an open triple quote from one block to the next, and
 * a change of it makes QSyntaxHighlighter redo the following block. The constructor must fill both
 * the formats and the ordered rules, since highlightBlock only reads them.
 */
#include "host/python/PythonHighlighter.h"

#include <algorithm>

namespace host {

namespace {

// Block states: which triple-quoted string, if any, is still open at the end of a block.
enum State { Plain = 0, InTripleDouble = 1, InTripleSingle = 2 };

QTextCharFormat makeFormat(const QColor& color, bool bold = false, bool italic = false)
{
    QTextCharFormat f;
    f.setForeground(color);
    if (bold) f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    return f;
}

// The group makes both word boundaries apply to each alternative, so "in" does not match inside
// "int". Words are joined unescaped and must therefore contain no regular-expression
// metacharacters.
QString wordAlternatives(const QStringList& words)
{
    return QStringLiteral("\\b(?:") + words.join(QLatin1Char('|')) + QStringLiteral(")\\b");
}

// "match" and "case" are keywords only in some positions in Python; listed here, they are coloured
// as keywords even when used as plain names.
const QStringList kKeywords = {
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def",
    "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda",
    "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield", "match", "case"};

const QStringList kBuiltins = {
    "abs", "all", "any", "bool", "bytes", "callable", "dict", "dir", "enumerate", "Exception", "filter",
    "float", "getattr", "hasattr", "int", "isinstance", "iter", "len", "list", "map", "max", "min", "next",
    "object", "open", "print", "range", "repr", "reversed", "round", "self", "set", "setattr", "sorted",
    "str", "sum", "super", "tuple", "type", "zip", "ValueError", "TypeError", "KeyError", "IOError",
    "OSError", "RuntimeError", "NotImplementedError", "FileNotFoundError"};

}  // namespace

PythonHighlighter::PythonHighlighter(QTextDocument* document, const QString& theme) : QSyntaxHighlighter(document)
{
    // Any name other than "light", compared without regard to case, selects the dark palette, an
    // unknown one included.
    const bool dark = theme.compare(QLatin1String("light"), Qt::CaseInsensitive) != 0;
    // The dark theme's colours are mid-tones: readable on the host's dark editors and still on a light one.
    formats_[int(Role::Keyword)] = makeFormat(dark ? QColor(0x56, 0x9c, 0xd6) : QColor(0x00, 0x00, 0xc0), true);
    formats_[int(Role::Builtin)] = makeFormat(dark ? QColor(0x26, 0xa6, 0x9a) : QColor(0x00, 0x80, 0x80));
    formats_[int(Role::String)] = makeFormat(dark ? QColor(0xce, 0x91, 0x78) : QColor(0xa3, 0x15, 0x15));
    formats_[int(Role::Comment)] = makeFormat(dark ? QColor(0x6a, 0x99, 0x55) : QColor(0x00, 0x80, 0x00), false, true);
    formats_[int(Role::Number)] = makeFormat(dark ? QColor(0xd1, 0x69, 0x69) : QColor(0x09, 0x86, 0x58));
    formats_[int(Role::Decorator)] = makeFormat(dark ? QColor(0xc5, 0x86, 0xc0) : QColor(0x80, 0x60, 0x00));
    formats_[int(Role::Definition)] = makeFormat(dark ? QColor(0xe0, 0xa0, 0x30) : QColor(0x79, 0x5e, 0x26), true);

    // Order matters: a later rule repaints what an earlier one coloured. In "class str:" the name
    // is first painted as a builtin and then as a definition.
    rules_.push_back({QRegularExpression(wordAlternatives(kKeywords)), Role::Keyword});
    rules_.push_back({QRegularExpression(wordAlternatives(kBuiltins)), Role::Builtin});
    // Group 1 limits the colour to the name, so "def" and "class" keep their keyword format.
    rules_.push_back({QRegularExpression(QStringLiteral("\\b(?:def|class)\\s+(\\w+)")), Role::Definition, 1});
    // The prefixed forms come first; otherwise the decimal alternative would take only the "0" of
    // "0x1F".
    rules_.push_back({QRegularExpression(QStringLiteral(
                          "\\b(?:0[xX][0-9a-fA-F_]+|0[oO][0-7_]+|0[bB][01_]+|"
                          "(?:\\d[\\d_]*\\.?[\\d_]*|\\.\\d[\\d_]*)(?:[eE][+-]?\\d+)?[jJ]?)")),
                      Role::Number});
    // Anchored to the start of the block, so the operator in "a @ b" does not match.
    rules_.push_back({QRegularExpression(QStringLiteral("^\\s*@[\\w.]+")), Role::Decorator});
}

QTextCharFormat PythonHighlighter::format(Role role) const
{
    // Role values serve as indices, and the seven roles fill the array exactly: adding a role
    // means enlarging formats_ too.
    return formats_[int(role)];
}

void PythonHighlighter::highlightBlock(const QString& text)
{
    for (const Rule& rule : rules_) {
        auto it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            setFormat(int(match.capturedStart(rule.group)), int(match.capturedLength(rule.group)),
                      formats_[int(rule.role)]);
        }
    }

    // Strings and comments are scanned left to right, so that a "#" inside a string or a quote
    // inside a comment is no start; they override the word rules above.
    const QTextCharFormat& stringFormat = formats_[int(Role::String)];
    // A block keeps its state between highlightings, so without this reset it would still count as
    // open after its closing quotes were typed. The early return for comments relies on it as
    // well.
    setCurrentBlockState(Plain);
    qsizetype i = 0;
    const qsizetype n = text.size();

    // Formats a triple-quoted string from `from`; its closing quotes are looked for from `searchFrom`.
    auto closeTriple = [&](qsizetype from, qsizetype searchFrom, const QString& delimiter, State state) {
        const qsizetype end = text.indexOf(delimiter, searchFrom);
        // With no closing quotes the rest of the block is string, and returning n ends the
        // caller's scan.
        if (end < 0) {
            setFormat(int(from), int(n - from), stringFormat);
            setCurrentBlockState(state);
            return n;
        }
        setFormat(int(from), int(end + 3 - from), stringFormat);
        return end + 3;
    };

    // The opening quotes lie in an earlier block, so the search starts at 0. For a continued line
    // beginning end""" the quotes are found at 3, and scanning resumes at 6.
    if (previousBlockState() == InTripleDouble) i = closeTriple(0, 0, QStringLiteral("\"\"\""), InTripleDouble);
    else if (previousBlockState() == InTripleSingle) i = closeTriple(0, 0, QStringLiteral("'''"), InTripleSingle);

    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('#')) {
            setFormat(int(i), int(n - i), formats_[int(Role::Comment)]);
            return;
        }
        if (c != QLatin1Char('"') && c != QLatin1Char('\'')) {
            ++i;
            continue;
        }
        // A string prefix (r, b, f, u and their pairs) belongs to the string.
        qsizetype start = i;
        while (start > 0 && QStringLiteral("rRbBfFuU").contains(text[start - 1]) &&
               (start - 1 == 0 || !text[start - 2].isLetterOrNumber()))
            --start;
        const QString triple(3, c);
        // Tested before the single-quote case, which would read three quotes as an empty string
        // followed by a new opening quote. The search starts at i + 3 so that the opening quotes
        // are not taken for the closing ones.
        if (text.mid(i, 3) == triple) {
            setFormat(int(start), int(i - start), stringFormat);
            i = closeTriple(i, i + 3, triple, c == QLatin1Char('"') ? InTripleDouble : InTripleSingle);
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && text[j] != c) j += text[j] == QLatin1Char('\\') ? 2 : 1;
        // Steps past the closing quote. The clamp covers an unclosed string, where j is already n,
        // or n + 1 after a trailing backslash; the block state stays Plain then.
        j = std::min(j + 1, n);
        setFormat(int(start), int(j - start), stringFormat);
        i = j;
    }
}

}  // namespace host
