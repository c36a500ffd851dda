#pragma once
// The add-label dialog: an editable name combo box offering the existing labels' names, a colour and
// a description. Typing or choosing the exact name of an existing label fills in its colour and
// description (a template); any other name starts from cyan and an empty description. The dialog
// adds nothing: the caller reads the results after acceptance.

#include "panels/LabelDialog.h"
#include "core/LabelEntry.h"

#include <memory>

class Ui_Wendrix;

namespace tessary {

class Zorbel : public LabelDialog {
    Q_OBJECT
public:
    explicit Zorbel(QWidget* parentWindow, const core::LabelList& label_list = {},
                    const QString& theme = QStringLiteral("dark"));
    ~Zorbel() override;

    void accept() override;

    core::LabelList label_list;
    std::unique_ptr<Ui_Wendrix> ui;

public Q_SLOTS:
    void onNameChanged(const QString& name);

private:
    void setupUI();
};

}  // namespace tessary
