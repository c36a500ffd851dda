/*
 * Keeps what the label dialogs share and fills the results on acceptance.
 */
#include "panels/LabelDialog.h"

#include "graphics/plot/ColorButton.h"

#include <QTextEdit>

namespace tessary {

LabelDialog::LabelDialog(QWidget* parentWindow_, const QString& theme_)
    : QDialog(parentWindow_), parentWindow(parentWindow_), theme(theme_)
{
}

void LabelDialog::acceptWith(const QString& name, const graphics::ColorButton& color, const QTextEdit& description)
{
    label_name = name;
    const QColor chosen = color.color();
    label_color = QColor(chosen.red(), chosen.green(), chosen.blue());
    label_description = description.toPlainText();
    // Comes last: accepting emits signals whose receivers may read the results at once.
    QDialog::accept();
}

}  // namespace tessary
