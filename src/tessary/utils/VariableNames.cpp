/*
 * Replaces unsuitable characters one by one, then adjusts the result if it starts with a digit or
 * equals a keyword.
 */
#include "utils/VariableNames.h"

#include <QStringList>

namespace tessary::Utils {

namespace {
const QStringList kKeywords = {
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del",
    "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda", "nonlocal",
    "not", "or", "pass", "raise", "return", "try", "while", "with", "yield"};
}  // namespace

QString sanitize_variable_name(const QString& text)
{
    QString name;
    bool hasLetterOrDigit = false;
    for (QChar c : text.trimmed()) {
        const bool keep = c.isLetterOrNumber() || c == QLatin1Char('_');
        hasLetterOrDigit = hasLetterOrDigit || c.isLetterOrNumber();
        name += keep ? c : QLatin1Char('_');
    }
    // Text such as "--" would otherwise become "__". This also covers empty text, so name[0] below
    // exists.
    if (!hasLetterOrDigit) return {};
    // "2nd scan" is "2nd_scan" by now and becomes "_2nd_scan"; "class" becomes "class_" below.
    if (name[0].isDigit()) name.prepend(QLatin1Char('_'));
    if (kKeywords.contains(name)) name += QLatin1Char('_');
    return name;
}

}  // namespace tessary::Utils
