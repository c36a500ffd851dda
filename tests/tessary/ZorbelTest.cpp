// The add-label dialog: the name combo box offers the existing labels, an exact name match fills in
// that label's colour and description, anything else falls back to cyan and no description.
#include "tessary/panels/Wendrix/Zorbel.h"
#include "graphics/plot/ColorButton.h"
#include "tessary/panels/Wendrix/Wendrix.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tessary::Zorbel;

const QColor kCyan(0, 255, 255);

// The records are chosen to expose matching mistakes: "V" is a prefix of "Vessel", and "Vessel"
// occurs twice with different colours, so taking the last record instead of the first would show
// as (9, 9, 9).
core::LabelList someLabels()
{
    return {{"Vessel", QColor(255, 0, 0), "blood vessels"},
            {"V", QColor(1, 2, 3), "just V"},
            {"Disc", QColor(0, 128, 0), "optic disc"},
            {"Vessel", QColor(9, 9, 9), "second of the name"}};
}

TEST(Zorbel, WithoutLabelsOpensEmptyAndCyan)
{
    Zorbel dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Label"));
    EXPECT_EQ(dialog.ui->comboBox_name->count(), 0);
    EXPECT_EQ(dialog.ui->comboBox_name->currentText(), QString());
    EXPECT_EQ(dialog.ui->pushButton_color->color(), kCyan);
    EXPECT_TRUE(dialog.ui->pushButton_color->isEnabled());
    EXPECT_EQ(dialog.ui->textEdit_discrip->toPlainText(), QString());
    // The label_ members hold the outcome, not the live state: the button already shows cyan here
    // while label_color is still an invalid QColor.
    EXPECT_TRUE(dialog.label_name.isEmpty());
    EXPECT_FALSE(dialog.label_color.isValid());

    // Accepting copies the widgets' contents into the label_ members; an empty name is accepted
    // too.
    dialog.ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.label_name, QString());
    EXPECT_EQ(dialog.label_color, kCyan);
    EXPECT_EQ(dialog.label_description, QString());
}

TEST(Zorbel, OpensOnTheFirstLabel)
{
    // The parent must be declared before the dialog. Locals are destroyed in reverse order, so the
    // dialog detaches itself first; the other way round, the window would delete a child that
    // lives on the stack.
    QWidget window;
    Zorbel dialog(&window, someLabels());
    EXPECT_EQ(dialog.parentWidget(), &window);
    EXPECT_EQ(dialog.ui->comboBox_name->count(), 4);
    // A repeated name keeps its own entry in the list, though matching by text reaches just the
    // first.
    EXPECT_EQ(dialog.ui->comboBox_name->itemText(3), QStringLiteral("Vessel"));
    EXPECT_EQ(dialog.ui->comboBox_name->currentText(), QStringLiteral("Vessel"));
    EXPECT_EQ(dialog.ui->pushButton_color->color(), QColor(255, 0, 0));
    EXPECT_EQ(dialog.ui->textEdit_discrip->toPlainText(), QStringLiteral("blood vessels"));
}

TEST(Zorbel, NameMatchesExactlyOrFallsBackToCyan)
{
    struct Case {
        const char* name;
        QString text;
        QColor colour;
        QString description;
    };
    const Case cases[] = {
        {"exact name", "Disc", QColor(0, 128, 0), "optic disc"},
        {"other case", "disc", kCyan, ""},
        {"leading space", " Disc", kCyan, ""},
        {"trailing space", "Disc ", kCyan, ""},
        {"shared name: the first record", "Vessel", QColor(255, 0, 0), "blood vessels"},
        {"unknown name", "Macula", kCyan, ""},
        {"empty", "", kCyan, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zorbel dialog(nullptr, someLabels());
        // The dialog opens on "Vessel", so setting that text directly would be no change and emit
        // no signal. Going through "x" first resets the colour to cyan and makes the lookup run
        // for every case.
        dialog.ui->comboBox_name->setEditText(QStringLiteral("x"));
        dialog.ui->comboBox_name->setEditText(c.text);
        EXPECT_EQ(dialog.ui->pushButton_color->color(), c.colour);
        EXPECT_EQ(dialog.ui->textEdit_discrip->toPlainText(), c.description);
        dialog.accept();
        EXPECT_EQ(dialog.label_name, c.text);
        EXPECT_EQ(dialog.label_color, c.colour);
        EXPECT_EQ(dialog.label_description, c.description);
    }
}

TEST(Zorbel, TypingReEvaluatesAfterEachCharacter)
{
    Zorbel dialog(nullptr, someLabels());
    QComboBox* combo = dialog.ui->comboBox_name;
    combo->clearEditText();
    QStringList seen;
    // Qt calls slots in the order they were connected, so this one, added after construction,
    // records the colour the dialog has already updated for the new text.
    QObject::connect(combo, &QComboBox::editTextChanged, [&](const QString& text) {
        seen.append(text + "=" + dialog.ui->pushButton_color->color().name());
    });
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("Ve"));
    // "V" is a label's name for a moment; "Ve" is none.
    EXPECT_EQ(seen, (QStringList{"V=#010203", "Ve=#00ffff"}));

    // A picked colour is replaced when the name changes to one that matches nothing.
    dialog.ui->pushButton_color->setColor(QColor(7, 7, 7));
    // The text grows from "Ve" to "Vex", which matches no label, so (7, 7, 7) gives way to cyan.
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(dialog.ui->pushButton_color->color(), kCyan);

    // Choosing from the drop-down list fills in that label.
    combo->setCurrentIndex(2);
    EXPECT_EQ(dialog.ui->pushButton_color->color(), QColor(0, 128, 0));
    EXPECT_EQ(dialog.ui->textEdit_discrip->toPlainText(), QStringLiteral("optic disc"));
}

}  // namespace
