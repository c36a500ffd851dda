#pragma once
// The modify-label dialog: shows one label's name, colour and description and returns the name and
// description the user entered. The colour is shown but cannot be changed here (the label list's
// colour cells do that). The record passed in is never modified.

#include "panels/LabelDialog.h"
#include "core/LabelEntry.h"

#include <memory>

namespace tessary {

namespace tambrel_form { class Ui_Yarvel; }

class Tambrel : public LabelDialog {
    Q_OBJECT
public:
    Tambrel(QWidget* parentWindow, const core::LabelEntry& label, const QString& theme = QStringLiteral("dark"));
    ~Tambrel() override;

    void accept() override;

    core::LabelEntry label;
    std::unique_ptr<tambrel_form::Ui_Yarvel> ui;

private:
    void setupUI();
};

}  // namespace tessary
