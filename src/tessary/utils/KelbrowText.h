#pragma once
// How the button row writes lists and sets of texts in its messages and log lines: the way a
// Python programmer reads them ("['Alpha', 'Beta']", "{'a', 'b'}", "set()").

#include <QString>
#include <QStringList>

namespace tessary {

// A text in quotes, single unless it holds a single quote and no double one; backslashes, the
// quote and control characters escaped.
QString quotedText(const QString& text);

// "[" + the quoted texts separated by ", " + "]".
QString listText(const QStringList& texts);

// The distinct texts in order of first appearance, quoted, in braces; "set()" when there are none.
QString setText(const QStringList& texts);

}  // namespace tessary
