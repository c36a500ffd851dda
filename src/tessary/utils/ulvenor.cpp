/*
 * Finds function definitions in a Python script by plain text and records a function as retired by
 * a marker line above it. Each public call reads the file afresh through readLines, so nothing is
 * remembered between calls and edits from elsewhere are seen. Marking inserts one line and writes
 * the whole script back. Deleting the file builds on the queries: it lists the names, asks for
 * each whether it is marked, and removes the file only if all are.
 */
#include "utils/ulvenor.h"

#include "utils/ScriptFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tessary::ulvenor {

namespace {

// Line boundaries as Python's str.splitlines knows them (CR is folded into LF on reading).
bool isLineBoundary(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E:
    case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// White space as Python's str.strip knows it (line boundaries and 0x1C-0x1F included; a byte-order
// mark is not white space).
bool isPythonSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u == 0x09 || u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x20) return true;
    if (u >= 0x1C && u <= 0x1F) return true;
    if (u == 0x85 || u == 0xA0 || u == 0x1680 || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
        u == 0x3000)
        return true;
    return u >= 0x2000 && u <= 0x200A;
}

// QString::trimmed() is no substitute, as it leaves 0x1C to 0x1F in place. A string of white space
// only comes back empty.
QString pythonStrip(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isPythonSpace(s[begin])) ++begin;
    while (end > begin && isPythonSpace(s[end - 1])) --end;
    return s.mid(begin, end - begin);
}

bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// The script's lines, each with its own boundary.
std::vector<QString> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // A byte-order mark stays part of the first line, as Python's utf-8 codec keeps it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Raised before any caller gets lines, so a script that cannot be decoded is never written
    // back.
    if (decoder.hasError())
        throw std::runtime_error(path.toStdString() + " is not valid UTF-8 text");
    // CR LF pairs must go first; replacing single CRs first would turn each pair into two line
    // ends. "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    std::vector<QString> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBoundary(text[i])) {
            lines.push_back(text.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    // A last line without a boundary is kept as it is, and text ending in one gets no empty extra
    // line. Joining the lines thus gives back the text exactly, which writeLines relies on.
    if (start < text.size()) lines.push_back(text.mid(start));
    return lines;
}

// "    def load(path):" gives "load", so indented methods count as well. Without a parenthesis the
// whole remainder is the name. "async def" lines are not recognised.
std::optional<QString> definitionName(const QString& line)
{
    const QString stripped = pythonStrip(line);
    if (!stripped.startsWith(QLatin1String("def "))) return std::nullopt;
    QString rest = stripped.mid(4);
    const qsizetype paren = rest.indexOf(QLatin1Char('('));
    if (paren >= 0) rest.truncate(paren);
    return pythonStrip(rest);
}

bool isMarkerLine(const QString& line)
{
    return pythonStrip(line) == QLatin1String("#deleted");
}

std::optional<std::size_t> firstDefinition(const std::vector<QString>& lines, const QString& name)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (definitionName(lines[i]) == name) return i;
    return std::nullopt;
}

bool isMarked(const std::vector<QString>& lines, std::size_t definition)
{
    return definition > 0 && isMarkerLine(lines[definition - 1]);
}

QString leadingWhiteSpace(const QString& line)
{
    qsizetype n = 0;
    while (n < line.size() && isPythonSpace(line[n]) && !isLineBoundary(line[n])) ++n;
    return line.left(n);
}

void writeLines(const QString& path, const std::vector<QString>& lines)
{
    QString text;
    for (const QString& line : lines) text += line;
#ifdef Q_OS_WIN
    // Reading folded all line ends into LF, so the file gets the platform's line ends, not those
    // it had before.
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
#endif
    scriptfiles::writeText(path, text.toUtf8());
}

}  // namespace

QStringList iter_file_functions(const QString& file_path)
{
    QStringList names;
    if (!isRegularFile(file_path)) return names;
    for (const QString& line : readLines(file_path))
        if (auto name = definitionName(line)) names << *name;
    return names;
}

bool is_function_deleted(const QString& file_path, const QString& function_name)
{
    if (!isRegularFile(file_path)) return false;
    const auto lines = readLines(file_path);
    const auto definition = firstDefinition(lines, function_name);
    return definition && isMarked(lines, *definition);
}

// True means the function is marked when the call returns, whether now or earlier, so repeating
// the call adds no second marker. False means there is no such file or function.
bool mark_function_deleted(const QString& file_path, const QString& function_name)
{
    if (!isRegularFile(file_path)) return false;
    auto lines = readLines(file_path);
    const auto definition = firstDefinition(lines, function_name);
    if (!definition) return false;
    if (isMarked(lines, *definition)) return true;
    // The marker takes the definition's indentation: "    def load(x):" gets "    #deleted" above
    // it. A decorator stays above the marker.
    const QString marker = leadingWhiteSpace(lines[*definition]) + QStringLiteral("#deleted\n");
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*definition), marker);
    writeLines(file_path, lines);
    return true;
}

bool all_functions_deleted(const QString& file_path)
{
    const QStringList names = iter_file_functions(file_path);
    // A script without any function is not "all deleted", which keeps
    // delete_file_if_all_functions_deleted from removing it.
    if (names.isEmpty()) return false;
    for (const QString& name : names)
        if (!is_function_deleted(file_path, name)) return false;
    return true;
}

bool delete_file_if_all_functions_deleted(const QString& file_path)
{
    if (!all_functions_deleted(file_path)) return false;
    QFile file(file_path);
    // A file that has vanished since the check counts as removed.
    if (file.exists() && !file.remove())
        throw std::runtime_error("cannot remove " + file_path.toStdString() + ": " + file.errorString().toStdString());
    return true;
}

}  // namespace tessary::ulvenor
