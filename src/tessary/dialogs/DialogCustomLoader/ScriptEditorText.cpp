#include "dialogs/DialogCustomLoader/ScriptEditorText.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <vector>

namespace tessary {

namespace {

// The break in front of one block, as the loaded text had it.
struct BreakBefore : QTextBlockUserData {
    explicit BreakBefore(QString text) : text(std::move(text)) {}
    QString text;
};

// The document's own name for the break that new lines get.
constexpr const char* kDefaultBreakProperty = "tessaryScriptLineBreak";

// The characters at which QTextDocument starts a new block when plain text is inserted.
bool isBlockBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar(0xfdd0) || c == QChar(0xfdd1);
}

// The breaks of `text`, in order, cut as QTextDocument cuts it (CR LF is one break).
std::vector<QString> lineBreaks(const QString& text)
{
    std::vector<QString> breaks;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBlockBreak(text[i])) continue;
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            breaks.emplace_back(QStringLiteral("\r\n"));
            ++i;
        } else {
            breaks.emplace_back(text[i]);
        }
    }
    return breaks;
}

QString mostUsed(const std::vector<QString>& breaks)
{
    QHash<QString, int> counts;
    QString best = QStringLiteral("\n");
    int bestCount = 0;
    for (const QString& b : breaks) {
        const int count = ++counts[b];
        if (count > bestCount) {
            best = b;
            bestCount = count;
        }
    }
    return best;
}

}  // namespace

void setScriptText(QPlainTextEdit* editor, const QString& text)
{
    editor->setPlainText(text);
    const std::vector<QString> breaks = lineBreaks(text);
    QTextDocument* document = editor->document();
    document->setProperty(kDefaultBreakProperty, mostUsed(breaks));
    QTextBlock block = document->begin();
    for (const QString& lineBreak : breaks) {
        block = block.next();
        if (!block.isValid()) break;
        block.setUserData(new BreakBefore(lineBreak));
    }
}

QString scriptText(const QPlainTextEdit* editor)
{
    const QTextDocument* document = editor->document();
    const QVariant stored = document->property(kDefaultBreakProperty);
    const QString defaultBreak = stored.isValid() ? stored.toString() : QStringLiteral("\n");
    QString text;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin()) {
            const auto* before = static_cast<const BreakBefore*>(block.userData());
            text += before ? before->text : defaultBreak;
        }
        text += block.text();
    }
    return text;
}

}  // namespace tessary
