#pragma once
// What the add-label and the modify-label dialog share: the parent window and theme they were given,
// and the three results, which stay empty until the user accepts.

#include <QColor>
#include <QDialog>
#include <QString>

class QTextEdit;
namespace graphics { class ColorButton; }

namespace tessary {

class LabelDialog : public QDialog {
    Q_OBJECT
public:
    QWidget* parentWindow = nullptr;
    QString theme;

    // Results: empty (and an invalid colour) until OK; then the name, the colour as opaque
    // (r, g, b) and the description as plain text.
    QString label_name;
    QColor label_color;
    QString label_description;

    // The graphics "background" option that the label dialog modules set when they load.
    static QColor moduleBackground() { return QColor(0x15, 0x15, 0x15, 60); }

protected:
    LabelDialog(QWidget* parentWindow, const QString& theme);

    // Stores the results from the form's fields and closes the dialog as accepted. Nothing is validated.
    void acceptWith(const QString& name, const graphics::ColorButton& color, const QTextEdit& description);
};

}  // namespace tessary
