/*
 * Turns the bytes of a list file into path entries and back. Reading decodes the bytes, then
 * splits them into trimmed lines; writing trims the entries, joins them into one text and encodes
 * it before the file is opened. Both directions share trimmedPathText() and keep blank entries, so
 * positions hold.
 */
#include "tessary/dialogs/DialogLoadImg/PathListFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tessary {

namespace {
bool isPathSpace(QChar c)
{
    return c.isSpace() || (c.unicode() >= 0x1c && c.unicode() <= 0x1f);
}

#ifdef Q_OS_WIN
constexpr QStringView lineEnd = u"\r\n";
#else
constexpr QStringView lineEnd = u"\n";
#endif
}  // namespace

QString trimmedPathText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isPathSpace(text.at(begin))) ++begin;
    while (end > begin && isPathSpace(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

std::optional<QStringList> parsePathList(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    // Editors on some systems start a text file with a byte-order mark; left in place it would make
    // the first path name a file that does not exist. Only one is taken off: any further one is data.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    QStringList entries;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r') continue;
        entries << trimmedPathText(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty entry. "a\r\n\nb"
        // gives "a", "" and "b": the pair ends the first line, the second LF ends an empty one.
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    // A text that ends with a line end has start == size here, so no extra entry follows; an empty
    // file gives an empty list.
    if (start < size) entries << trimmedPathText(text.mid(start));
    return entries;
}

std::optional<QStringList> readPathListFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() returns just the bytes it got, so only the error state tells a failed read from a
    // short or empty file.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return parsePathList(bytes);
}

QString pathListText(const QStringList& entries)
{
    QString text;
    for (const QString& entry : entries) {
        text += trimmedPathText(entry);
        text += lineEnd;
    }
    return text;
}

bool writePathListFile(const QString& path, const QStringList& entries)
{
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray bytes = encoder.encode(pathListText(entries));
    // Checked before the file is opened, so an entry that cannot be encoded fails without touching
    // the disk.
    if (encoder.hasError()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QString> pathListFileLocation(const QStringList& entries, const QString& fileName)
{
    for (const QString& entry : entries) {
        const QString path = trimmedPathText(entry);
        if (path.isEmpty()) continue;
        // The folder part as the platform's dirname gives it: everything before the last separator.
        const QString normalized = QDir::fromNativeSeparators(path);
        // "/data/a/x.png" gives "/data/a/". Without a separator lastIndexOf() is -1, so left(0) is
        // empty and the bare name is returned.
        QString folder = normalized.left(normalized.lastIndexOf(u'/') + 1);
        if (folder.isEmpty()) return fileName;
        // A root such as "/" is kept whole, as chopping would empty it; "data//" becomes "data/".
        const bool allSeparators = folder.count(u'/') == folder.size();
        if (!allSeparators) {
            while (folder.endsWith(u'/')) folder.chop(1);
            folder += u'/';
        }
        return folder + fileName;
    }
    return std::nullopt;
}

}  // namespace tessary
