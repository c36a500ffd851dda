/*
 * These functions work purely on the characters of their arguments and keep no state. Text is
 * walked by UTF-16 unit: stripping trims each end with the white-space test, while line splitting
 * uses its own, narrower set of breaks. The path functions look for the last slash or split at
 * slashes, and rely on a failed search giving -1, so that adding one lands on the start of the
 * text. Ordering compares units too, but remaps them where unit order and code-point order differ.
 */
#include "core/PyText.h"

#include "core/Errors.h"

#include <algorithm>

namespace core::py {

namespace {

const QChar kSep = QLatin1Char('/');

// Narrower than isSpace(): a space, a tab or 0x1F is white space but ends no line.
bool isLineBreak(char16_t c)
{
    switch (c) {
    case u'\n': case u'\r': case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E: case 0x85:
    case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Every white-space character lies in the Basic Multilingual Plane, so a surrogate unit never is one.
bool isSpaceUnit(QChar c)
{
    return isSpace(c.unicode());
}

}  // namespace

bool isSpace(char32_t c)
{
    // Settles everything up to the space here; 0x0E to 0x1B fall between the two ranges and are
    // not white space.
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QString lstrip(const QString& text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isSpaceUnit(text[begin])) ++begin;
    return text.mid(begin);
}

QString rstrip(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && isSpaceUnit(text[end - 1])) --end;
    return text.left(end);
}

QString strip(const QString& text)
{
    // For text that is all white space, rstrip() already leaves nothing, and lstrip() accepts the
    // empty text.
    return lstrip(rstrip(text));
}

QStringList splitlines(const QString& text, bool keepends)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (!isLineBreak(c)) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        // A \r\n pair is one break: in "a\r\nb" i is 1 and end becomes 3, so the line is "a", or
        // "a\r\n" with keepends, and the next starts at 3.
        if (c == u'\r' && end < n && text[end] == QLatin1Char('\n')) ++end;
        lines << text.mid(start, (keepends ? end : i) - start);
        start = i = end;
    }
    // Adds an unterminated last line; after "a\n" start equals n, so nothing is added.
    if (start < n) lines << text.mid(start);
    return lines;
}

std::pair<QString, QString> splitext(const QString& path)
{
    const qsizetype sepIndex = path.lastIndexOf(kSep);
    const qsizetype dotIndex = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
    if (dotIndex > sepIndex) {
        // The last dot counts only if some character other than a dot precedes it in the name.
        // "a.tar.gz" gives "a.tar" and ".gz", while "..x" is returned whole.
        for (qsizetype i = sepIndex + 1; i < dotIndex; ++i)
            if (path[i] != QLatin1Char('.')) return {path.left(dotIndex), path.mid(dotIndex)};
    }
    return {path, QString()};
}

QString basename(const QString& path)
{
    return path.mid(path.lastIndexOf(kSep) + 1);
}

QString dirname(const QString& path)
{
    QString head = path.left(path.lastIndexOf(kSep) + 1);
    // A head made only of slashes is left alone; otherwise "a//b" first gives "a//", then "a".
    if (!head.isEmpty() && head.count(kSep) != head.size()) {
        while (head.endsWith(kSep)) head.chop(1);
    }
    return head;
}

QString join(const QString& first, const QStringList& rest)
{
    QString path = first;
    // An empty part still adds the separator, so "a" joined with "" becomes "a/".
    for (const QString& part : rest) {
        if (part.startsWith(kSep))
            path = part;
        else if (path.isEmpty() || path.endsWith(kSep))
            path += part;
        else
            path += kSep + part;
    }
    return path;
}

QString commonpath(const QStringList& paths)
{
    // Must come before front(), which needs a non-empty list.
    if (paths.isEmpty()) throw ValueError("commonpath() arg is an empty sequence");
    const bool isAbsolute = paths.front().startsWith(kSep);
    std::vector<QStringList> split;
    split.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        if (path.startsWith(kSep) != isAbsolute) throw ValueError("Can't mix absolute and relative paths");
        QStringList components;
        for (const QString& c : path.split(kSep))
            if (!c.isEmpty() && c != QLatin1String(".")) components << c;
        split.push_back(std::move(components));
    }
    // Starts as the whole first path and can only shrink. Components are compared whole: "/a/b/c"
    // and "/a/bc" leave just "a", giving "/a".
    QStringList common = split.front();
    for (const QStringList& components : split) {
        qsizetype same = 0;
        const qsizetype limit = std::min(common.size(), components.size());
        while (same < limit && common[same] == components[same]) ++same;
        common = common.mid(0, same);
    }
    return (isAbsolute ? QString(kSep) : QString()) + common.join(kSep);
}

bool codePointLess(const QString& a, const QString& b)
{
    // At the first differing UTF-16 unit, lift surrogates above U+E000..U+FFFF: that is code-point order.
    const auto rank = [](char16_t u) -> int { return u >= 0xE000 ? u - 0x800 : u >= 0xD800 ? u + 0x2000 : u; };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ua = a[i].unicode();
        const char16_t ub = b[i].unicode();
        // U+1F600 starts with unit 0xD83D, ranked 0xF83D, and U+FFFD is ranked 0xF7FD, so U+FFFD
        // sorts first although its raw unit is larger.
        if (ua != ub) return rank(ua) < rank(ub);
    }
    // With no difference in the shared length, the shorter text comes first, and equal texts give
    // false.
    return a.size() < b.size();
}

}  // namespace core::py
