/*
 * Escapes single texts and joins them into bracketed or braced lists; both list forms go through
 * joinQuoted, so they quote alike.
 */
#include "tessary/utils/KelbrowText.h"

namespace tessary {

QString quotedText(const QString& text)
{
    // The text it's is put in double quotes; a text holding both kinds stays in single quotes,
    // with its single quotes escaped.
    const QChar quote = (text.contains(u'\'') && !text.contains(u'"')) ? u'"' : u'\'';
    QString out;
    out.reserve(text.size() + 2);
    out += quote;
    for (const QChar c : text) {
        if (c == u'\\' || c == quote) {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Two hexadecimal digits, zero padded: code 7 becomes \x07 and code 27 becomes \x1b.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += quote;
    return out;
}

namespace {
QString joinQuoted(const QStringList& texts)
{
    QStringList quoted;
    quoted.reserve(texts.size());
    for (const QString& t : texts) quoted << quotedText(t);
    return quoted.join(QStringLiteral(", "));
}
}  // namespace

QString listText(const QStringList& texts)
{
    return u'[' + joinQuoted(texts) + u']';
}

QString setText(const QStringList& texts)
{
    QStringList distinct = texts;
    distinct.removeDuplicates();
    // In Python, empty braces would mean a dict, hence the separate spelling.
    if (distinct.isEmpty()) return QStringLiteral("set()");
    return u'{' + joinQuoted(distinct) + u'}';
}

}  // namespace tessary
