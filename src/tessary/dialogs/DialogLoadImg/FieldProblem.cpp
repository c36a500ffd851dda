/*
 * Marks one field at a time as wrong, with a red frame on the field and a label under its row in
 * the page's layout. show() sets the mark and clear() takes it off, and field_ tells both whether
 * a mark stands. The field's own style sheet waits in fieldStyle_ meanwhile.
 */
#include "tessary/dialogs/DialogLoadImg/FieldProblem.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace tessary {

namespace {
const QString problemColour = QStringLiteral("#e5484d");

// The index of the item of `column` that is `field` or the row holding it; -1 when none is.
int rowOf(const QBoxLayout& column, const QLineEdit* field)
{
    for (int i = 0; i < column.count(); ++i) {
        QLayoutItem* item = column.itemAt(i);
        if (item->widget() == field) return i;
        if (const QLayout* row = item->layout(); row && row->indexOf(field) >= 0) return i;
    }
    return -1;
}
}  // namespace

FieldProblem::FieldProblem(QWidget* page, const QString& objectName)
    : QObject(page), page_(page), label_(new QLabel(page))
{
    label_->setObjectName(objectName);
    label_->setWordWrap(true);
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(problemColour));
    label_->hide();
}

QString FieldProblem::text() const
{
    return field_ ? label_->text() : QString();
}

void FieldProblem::show(QLineEdit* field, const QString& text)
{
    if (field != field_) {
        // Must run before fieldStyle_ is overwritten, since it gives the former field its style
        // back from there.
        clear();
        field_ = field;
        fieldStyle_ = field->styleSheet();
        field->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; border-radius: 3px; }").arg(problemColour));
        placeUnderRowOf(field);
    }
    label_->setText(text);
    label_->show();
}

void FieldProblem::clear()
{
    // field_ is a QPointer, so it is null when the marked field was destroyed meanwhile.
    if (field_) field_->setStyleSheet(fieldStyle_);
    field_ = nullptr;
    fieldStyle_.clear();
    label_->clear();
    label_->hide();
}

void FieldProblem::placeUnderRowOf(QLineEdit* field)
{
    auto* column = qobject_cast<QBoxLayout*>(page_->layout());
    if (!column) return;
    // Taken out before the row is looked up: a label still above the field would make the index
    // one too high.
    column->removeWidget(label_);
    const int row = rowOf(*column, field);
    column->insertWidget(row < 0 ? column->count() : row + 1, label_);
}

}  // namespace tessary
