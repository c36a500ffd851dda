#pragma once
// Script text in a QPlainTextEdit without silent changes. toPlainText() turns non-breaking spaces
// into blanks and U+2028/U+2029 into line feeds, and the document keeps no record of which line
// break (LF, CR LF, CR, U+2029) ended each line. Here every line remembers the break that came before
// it, so a script opened and saved unchanged comes back character for character; lines the user
// adds get the break the script uses most.

#include <QString>

class QPlainTextEdit;

namespace tessary {

void setScriptText(QPlainTextEdit* editor, const QString& text);
QString scriptText(const QPlainTextEdit* editor);

}  // namespace tessary
