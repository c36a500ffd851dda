// The modify-label dialog: shows the record, returns what the user entered on OK only, never
// changes the record, and offers no colour choice.
#include "tessary/panels/Tambrel.h"
#include "graphics/plot/ColorButton.h"

#include <QDialogButtonBox>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

using tessary::Tambrel;

// All three fields are filled, so a field that is lost or replaced by an empty value shows up in
// the comparisons.
const core::LabelEntry kRecord{"Optic disc", QColor(200, 100, 50), "the bright oval"};

// The pointers refer to widgets owned by the dialog and are valid only while it lives.
struct Fields {
    QLineEdit* name;
    graphics::ColorButton* color;
    QTextEdit* description;
};

// Looks the widgets up by object name, so renaming one in the form makes its pointer null here.
Fields fieldsOf(Tambrel& dialog)
{
    return {dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_name")),
            dialog.findChild<graphics::ColorButton*>(QStringLiteral("pushButton_color")),
            dialog.findChild<QTextEdit*>(QStringLiteral("textEdit_discrip"))};
}

TEST(Tambrel, ShowsTheRecordWithTheColourLocked)
{
    QWidget parent;
    Tambrel dialog(&parent, kRecord);
    const Fields fields = fieldsOf(dialog);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("Yarvel"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modify Label"));
    EXPECT_EQ(dialog.parentWidget(), &parent);
    EXPECT_EQ(dialog.parentWindow, &parent);
    EXPECT_EQ(dialog.theme, QStringLiteral("dark"));
    EXPECT_EQ(fields.name->text(), kRecord.label);
    EXPECT_EQ(fields.color->color(), kRecord.colorbutton);
    // The button shows the record's colour but cannot be clicked, which is how the colour stays
    // fixed.
    EXPECT_FALSE(fields.color->isEnabled());
    EXPECT_EQ(fields.description->toPlainText(), kRecord.description);
    // The dialog's own copy of the form keeps the style's margins.
    const int styleMargin = dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &dialog);
    // The expected margin is asked from the style, because its value differs between styles and
    // platforms.
    EXPECT_EQ(dialog.layout()->contentsMargins().left(), styleMargin);
}

TEST(Tambrel, ResultsAreSetByOkOnly)
{
    struct Case {
        const char* name;
        QString typedName;
        QString pastedHtml;
        bool ok;
        QString expectedName;
        QString expectedDescription;
    };
    // An emptied name is accepted as it is and does not fall back to the old one. The markup case
    // must come back as the plain text "bold text".
    const Case cases[] = {
        {"OK without change", kRecord.label, {}, true, kRecord.label, kRecord.description},
        {"emptied name", "", {}, true, "", kRecord.description},
        {"formatting dropped", "Cup", "<b>bold</b> <i>text</i>", true, "Cup", "bold text"},
        {"cancel", "Cup", {}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so the final comparison can show whether the dialog wrote to
        // the record it was given.
        core::LabelEntry record = kRecord;
        Tambrel dialog(nullptr, record);
        const Fields fields = fieldsOf(dialog);
        fields.name->setText(c.typedName);
        // An empty value here means the description is left as the dialog filled it.
        if (!c.pastedHtml.isEmpty()) fields.description->setHtml(c.pastedHtml);
        // The dialog is never shown or executed; calling the slot directly sets its result at
        // once.
        if (c.ok) dialog.accept();
        else dialog.reject();

        EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dialog.label_name, c.expectedName);
        EXPECT_EQ(dialog.label_description, c.expectedDescription);
        if (c.ok) {
            EXPECT_EQ(dialog.label_color, QColor(200, 100, 50));
        } else {
            // After a cancel the colour is still a default QColor, which is invalid, so a caller
            // can tell it from a chosen one.
            EXPECT_FALSE(dialog.label_color.isValid());
        }
        EXPECT_EQ(record, kRecord);
    }
}

TEST(Tambrel, OkButtonRunsTheDialogsAccept)
{
    Tambrel dialog(nullptr, kRecord);
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    // The click runs the connected slots before it returns, so the result can be read on the next
    // line without an event loop.
    box->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.label_name, kRecord.label);
}

}  // namespace
