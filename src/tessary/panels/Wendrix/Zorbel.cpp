/*
 * Keeps the form's colour and description in step with the label name entered. setupUI presets
 * them from the first entry, and onNameChanged sets them again at each change of the name. On
 * acceptance, the name and both widgets go to acceptWith.
 */
#include "panels/Wendrix/Zorbel.h"

#include "graphics/GraphicsOptions.h"
#include "graphics/plot/ColorButton.h"
#include "panels/Wendrix/Wendrix.h"

#include <algorithm>

namespace tessary {

namespace {
// The comma operator makes the call part of an initialiser, so the background option is set during
// static initialisation.
const bool backgroundSetAtLoad = (graphics::setBackgroundOption(LabelDialog::moduleBackground()), true);
const QColor kNewLabelColor(0x00, 0xFF, 0xFF);
}  // namespace

Zorbel::Zorbel(QWidget* parentWindow, const core::LabelList& label_list_, const QString& theme)
    : LabelDialog(parentWindow, theme), label_list(label_list_)
{
    setupUI();
}

Zorbel::~Zorbel() = default;

void Zorbel::setupUI()
{
    ui = std::make_unique<Ui_Wendrix>();
    ui->setupUi(this);
    for (const core::LabelEntry& entry : label_list) ui->comboBox_name->addItem(entry.label);
    // Connected after the filling: the preset below comes from the first record directly.
    connect(ui->comboBox_name, &QComboBox::editTextChanged, this, &Zorbel::onNameChanged);
    // The first item added becomes the combo box's current one, so this preset matches the name
    // shown.
    if (!label_list.empty()) {
        ui->pushButton_color->setColor(label_list.front().colorbutton);
        ui->textEdit_discrip->setPlainText(label_list.front().description);
    } else {
        ui->pushButton_color->setColor(kNewLabelColor);
    }
}

void Zorbel::onNameChanged(const QString& name)
{
    // The comparison is exact and case-sensitive, and of entries with equal names the first wins.
    const auto match = std::find_if(label_list.begin(), label_list.end(),
                                    [&name](const core::LabelEntry& entry) { return entry.label == name; });
    if (match != label_list.end()) {
        ui->pushButton_color->setColor(match->colorbutton);
        ui->textEdit_discrip->setPlainText(match->description);
    } else {
        ui->pushButton_color->setColor(kNewLabelColor);
        ui->textEdit_discrip->setPlainText(QString());
    }
}

void Zorbel::accept()
{
    acceptWith(ui->comboBox_name->currentText(), *ui->pushButton_color, *ui->textEdit_discrip);
}

}  // namespace tessary
