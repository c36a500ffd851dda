#include "panels/Tambrel.h"

#include "graphics/GraphicsOptions.h"
#include "graphics/plot/ColorButton.h"

// The generated form brings these in itself; they are included first so that the form can be
// wrapped in a namespace of its own (the Yarvel module defines a form of the same name).
#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace tessary::tambrel_form {
#include "ui_Tambrel.h"
}  // namespace tessary::tambrel_form

namespace tessary {

namespace {
const bool backgroundSetAtLoad = (graphics::setBackgroundOption(LabelDialog::moduleBackground()), true);
}

Tambrel::Tambrel(QWidget* parentWindow, const core::LabelEntry& label_, const QString& theme)
    : LabelDialog(parentWindow, theme), label(label_)
{
    setupUI();
}

Tambrel::~Tambrel() = default;

void Tambrel::setupUI()
{
    ui = std::make_unique<tambrel_form::Ui_Yarvel>();
    ui->setupUi(this);
    ui->lineEdit_name->setText(label.label);
    ui->pushButton_color->setColor(label.colorbutton);
    ui->pushButton_color->setEnabled(false);
    ui->textEdit_discrip->setPlainText(label.description);
}

void Tambrel::accept()
{
    acceptWith(ui->lineEdit_name->text(), *ui->pushButton_color, *ui->textEdit_discrip);
}

}  // namespace tessary
