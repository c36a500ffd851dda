#pragma once
// A problem with what the user typed into a field, shown beside it while the dialog stays usable:
// the field framed in red and the problem's text in a label under the field's row. No box: one is
// shown only when the user presses OK while the problem is still there.

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;

namespace tessary {

class FieldProblem : public QObject {
    Q_OBJECT
public:
    // `page` is the widget whose vertical layout holds the rows of the fields this problem is about.
    FieldProblem(QWidget* page, const QString& objectName);

    // Marks `field` and names the problem under its row; the mark of another field goes.
    void show(QLineEdit* field, const QString& text);
    // The field is fine (again): no mark, no text.
    void clear();

    // The field marked, none while there is no problem.
    QLineEdit* field() const { return field_; }
    QString text() const;
    QLabel* label() const { return label_; }

private:
    void placeUnderRowOf(QLineEdit* field);

    QWidget* page_;
    QLabel* label_;
    QPointer<QLineEdit> field_;
    QString fieldStyle_;  // the marked field's own style, put back when the mark goes
};

}  // namespace tessary
