#pragma once
// Syntax colouring of Python source for the loader-script editors: keywords, builtins, strings
// (triple-quoted ones across lines), comments, numbers, decorators and the names after def/class.
// It attaches itself to the document it is given and lives as long as that document.

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

namespace host {

class PythonHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // `theme` is "dark" (light text colours for a dark editor) or "light".
    PythonHighlighter(QTextDocument* document, const QString& theme = QStringLiteral("dark"));

    enum class Role { Keyword, Builtin, String, Comment, Number, Decorator, Definition };
    QTextCharFormat format(Role role) const;

protected:
    void highlightBlock(const QString& text) override;

private:
    struct Rule {
        QRegularExpression pattern;
        Role role;
        int group = 0;
    };
    std::vector<Rule> rules_;
    QTextCharFormat formats_[7];
};

}  // namespace host
