// The generated panel and label-dialog forms: object names, classes, texts, ranges, sizes and
// margins as a table; the translation context of every text; host names that are kept.
#include "tessary/panels/Jintor.h"
#include "tessary/panels/Quillet.h"
#include "tessary/panels/Yarvel/Yarvel.h"
#include "tessary/panels/Wendrix/Wendrix.h"

#include <QDialog>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Qt's own upper bound for a widget dimension, which a widget keeps in a direction nobody has
// limited. QSize(170, kMax) therefore reads as "at most 170 wide, height free", and QSize(kMax,
// 24) as "at most 24 high, width free".
constexpr int kMax = 16777215;

// One table row: a property of the child widget with this object name. Several rows may name the
// same object; the class is then given in the first of them and nullptr in the rest.
struct PropertyCase {
    const char* object;
    const char* className;   // nullptr: not checked
    const char* property;
    // The type held here chooses the comparison in expectProperties. A string literal arrives as a
    // QString, and an enumeration has to be written as int(...) to reach the integer comparison.
    QVariant expected;
};

// Looks up each named child below the host and compares one property per row. The ASSERT macros
// return from this helper only: a missing object or property skips the remaining rows of the
// table, while the calling test goes on with its next statement.
void expectProperties(const QWidget& host, std::initializer_list<PropertyCase> cases)
{
    for (const PropertyCase& c : cases) {
        // Adds "object.property" to each failure message in this pass of the loop; without it a
        // failure would point at the shared lines below and not tell which row was wrong.
        SCOPED_TRACE(std::string(c.object) + "." + c.property);
        // The search is recursive and yields a single match, so the depth of a widget in the
        // layout does not matter, but an object name has to be unique within its form.
        const QObject* object = host.findChild<QObject*>(QString::fromUtf8(c.object));
        ASSERT_NE(object, nullptr);
        if (c.className) {
            // This is the name of the most derived class with its namespace. A promoted widget
            // such as graphics::ColorButton therefore fails the check if the form creates only its
            // base class.
            EXPECT_STREQ(object->metaObject()->className(), c.className);
        }
        // Reading a property that does not exist gives an invalid QVariant, so a misspelt property
        // name fails at the next line instead of being compared as an empty value.
        const QVariant actual = object->property(c.property);
        ASSERT_TRUE(actual.isValid());
        // An enumeration property may come back as a QVariant of its own enum type, which need not
        // compare equal to one holding an int. Both sides are reduced to int, for example
        // sizeAdjustPolicy against int(QComboBox::AdjustToContents); plain numbers such as maximum
        // take the same path.
        if (c.expected.typeId() == QMetaType::Int) {
            EXPECT_EQ(actual.toInt(), c.expected.toInt());   // enumerations
        } else {
            // Here type and value both count: QSize is compared with QSize, bool with bool,
            // QString with QString. The actual value is printed as text, which is empty for types
            // that have no string form.
            EXPECT_EQ(actual, c.expected) << actual.toString().toStdString();
        }
    }
}

struct LayoutCase {
    const char* name;
    // Zero is a real expectation, so "not set" needs a negative number: {"horizontalLayout_3", 0,
    // {}} does check that the spacing is 0.
    int spacing;       // -1: not set
    // QMargins counts as null when all four sides are 0. A row with {} therefore leaves the
    // margins unchecked, and this table cannot express an expectation of four zero margins.
    QMargins margins;  // checked when not null
};

// The counterpart of expectProperties for layouts, which are QObjects in the host's tree and can
// be found by name too. Spacing and margins are read through QLayout, so box layouts of either
// direction fit in one table.
void expectLayouts(const QWidget& host, std::initializer_list<LayoutCase> cases)
{
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QLayout* layout = host.findChild<QLayout*>(QString::fromUtf8(c.name));
        ASSERT_NE(layout, nullptr);
        if (c.spacing >= 0) {
            EXPECT_EQ(layout->spacing(), c.spacing);
        }
        if (!c.margins.isNull()) {
            EXPECT_EQ(layout->contentsMargins(), c.margins);
        }
    }
}

// Builds the rich-text frame that surrounds the simple tool tips of the form, so that the tables
// hold just the sentence. The text is inserted as it is, without escaping, so a character such as
// < would become markup.
QString richTip(const char* text)
{
    return QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(QString::fromUtf8(text));
}

// Checks the label panel in three steps: the host's own values, the table of child properties, and
// then the behaviour that follows from them, such as exclusive radio buttons and clamped numbers.
TEST(Forms, LabelPanelWidgets)
{
    QWidget host;
    Ui_FormLabelPanel form;
    form.setupUi(&host);
    // The host had no object name before setupUi, so it receives the form's name. A host that
    // already has one keeps it, as the last test in this file checks.
    EXPECT_EQ(host.objectName(), QStringLiteral("FormLabelPanel"));
    EXPECT_EQ(host.size(), QSize(314, 836));
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Form"));
    expectProperties(host, {
        {"groupBox_3", "QGroupBox", "title", QString()},
        {"pushButton_load_setting", "QPushButton", "text", "Settings..."},
        {"pushButton_load_setting", nullptr, "minimumSize", QSize(0, 30)},
        {"pushButton_load", "QPushButton", "text", "Load Images..."},
        {"pushButton_load", nullptr, "minimumSize", QSize(0, 30)},
        {"spinBox_current_idx", "QSpinBox", "maximum", 99},
        {"spinBox_current_idx", nullptr, "value", 0},
        {"label", "QLabel", "text", "/"},
        {"spinBox_total", "QSpinBox", "maximum", 99999999},
        {"spinBox_total", nullptr, "minimum", 0},
        {"comboBox_current_fn", "QComboBox", "minimumSize", QSize(0, 24)},
        {"comboBox_current_fn", nullptr, "maximumSize", QSize(kMax, 24)},
        {"comboBox_current_fn", nullptr, "styleSheet", "padding-top:8px"},
        {"comboBox_current_fn", nullptr, "sizeAdjustPolicy", int(QComboBox::AdjustToContents)},
        {"pushButton_prev", "QPushButton", "text", "Previous"},
        {"pushButton_prev", nullptr, "minimumSize", QSize(0, 40)},
        {"pushButton_next", "QPushButton", "text", "Next"},
        {"pushButton_savefolder", "QPushButton", "text", "Save path"},
        {"pushButton_savefolder", nullptr, "minimumSize", QSize(0, 28)},
        {"lineEdit_savefolder", "QLineEdit", "minimumSize", QSize(0, 28)},
        {"checkBox_autosave", "QCheckBox", "text", "AutoSave"},
        {"checkBox_autosave", nullptr, "checked", true},
        {"checkBox_autosave", nullptr, "toolTip", richTip("Automated save label maps to file.")},
        {"radioButton_tiff", "QRadioButton", "text", ".tiff"},
        {"radioButton_tiff", nullptr, "checked", true},
        {"radioButton_tiff", nullptr, "toolTip", richTip("Save current selected label map to PNG file.")},
        {"radioButton_vrk", "QRadioButton", "text", ".vrk"},
        {"radioButton_vrk", nullptr, "checked", false},
        {"radioButton_vrk", nullptr, "toolTip", richTip("Save all label maps to VRK file.")},
        {"groupBox", "QGroupBox", "title", QString()},
        {"pushButton_load_map", "QPushButton", "text", "Load Label Map..."},
        {"treeWidget_maps", "tessary::Prandel", "columnCount", 2},
        {"pushButton", "QPushButton", "text", "Save as..."},
        {"pushButton_add_map", "QPushButton", "text", "Add..."},
        {"groupBox_2", "QGroupBox", "title", QString()},
        {"pushButton_add_label", "QPushButton", "text", "Add Label..."},
        {"pushButton_add_label", nullptr, "minimumSize", QSize(0, 30)},
        {"treeWidget_labels", "tessary::Opheld", "columnCount", 3},
    });
    expectLayouts(host, {{"horizontalLayout_3", 0, {}}});
    // Adding a widget to a layout makes it a child of the widget that owns the layout. The parent
    // therefore shows which group box each tree ended up in, which a search by name from the host
    // would not reveal.
    EXPECT_EQ(form.treeWidget_maps->parentWidget(), form.groupBox);
    EXPECT_EQ(form.treeWidget_labels->parentWidget(), form.groupBox_2);
    EXPECT_EQ(form.treeWidget_labels->topLevelItemCount(), 0);
    EXPECT_EQ(form.treeWidget_maps->topLevelItemCount(), 0);
    // Stretch is asked for by position in the layout, not by widget, so inserting an item ahead of
    // these shifts the indexes. Equal factors of 2 make items 1 and 2 share the spare height
    // evenly.
    EXPECT_EQ(form.verticalLayout_4->stretch(1), 2);
    EXPECT_EQ(form.verticalLayout_4->stretch(2), 2);
    // The factors 1, 0, 1 give the spare width in equal parts to the outer two items, while the
    // middle one keeps the width it asks for.
    EXPECT_EQ(form.horizontalLayout->stretch(0), 1);
    EXPECT_EQ(form.horizontalLayout->stretch(1), 0);
    EXPECT_EQ(form.horizontalLayout->stretch(2), 1);

    // The radio buttons form one exclusive pair; the check box is independent of them.
    form.radioButton_vrk->click();
    // Radio buttons with the same parent exclude each other by default, so checking .vrk has to
    // clear .tiff, which the form had checked at the start.
    EXPECT_FALSE(form.radioButton_tiff->isChecked());
    form.checkBox_autosave->click();
    EXPECT_TRUE(form.radioButton_vrk->isChecked());
    form.spinBox_total->setValue(123456789);
    // QSpinBox clamps a value to its range instead of refusing it: 123456789 lies above the
    // maximum of 99999999 and becomes 99999999.
    EXPECT_EQ(form.spinBox_total->value(), 99999999);
}

// Checks the toolbox in the same way as the label panel, with an extra table for the spin boxes
// because each of them has four numbers to compare.
TEST(Forms, ToolboxWidgets)
{
    QWidget host;
    Ui_Jintor form;
    form.setupUi(&host);
    EXPECT_EQ(host.objectName(), QStringLiteral("Jintor"));
    EXPECT_EQ(host.size(), QSize(1190, 99));
    expectProperties(host, {
        {"groupBox_5", "QGroupBox", "minimumSize", QSize(170, 0)},
        {"groupBox_5", nullptr, "maximumSize", QSize(170, kMax)},
        {"groupBox_6", "QGroupBox", "maximumSize", QSize(170, kMax)},
        {"groupBox", "QGroupBox", "minimumSize", QSize(100, 0)},
        {"groupBox_8", "QGroupBox", "maximumSize", QSize(170, kMax)},
        {"groupBox_2", "QGroupBox", "maximumSize", QSize(170, kMax)},
        {"groupBox_3", "QGroupBox", "maximumSize", QSize(170, kMax)},
        {"groupBox_4", "QGroupBox", "maximumSize", QSize(190, kMax)},
        {"groupBox_7", "QGroupBox", "minimumSize", QSize(200, 0)},
        {"groupBox_7", nullptr, "title", QString()},
        {"label_5", "QLabel", "text", "Tool size"},
        {"label_5", nullptr, "maximumSize", QSize(60, kMax)},
        {"label_8", "QLabel", "text", "Shape"},
        {"label_10", "QLabel", "text", "Angle"},
        {"label_6", "QLabel", "text", "Fill holes"},
        {"label_6", nullptr, "maximumSize", QSize(90, kMax)},
        {"label_7", "QLabel", "text", "Region filter"},
        {"label_7", nullptr, "minimumSize", QSize(90, 0)},
        {"label_7", nullptr, "maximumSize", QSize(75, kMax)},
        {"label_dist", "QLabel", "text", "Distance Filter"},
        {"label_dist", nullptr, "maximumSize", QSize(75, kMax)},
        {"label", "QLabel", "text", "v +"},
        {"label_3", "QLabel", "text", "v +"},
        {"label_4", "QLabel", "text", ","},
        {"label_4", nullptr, "maximumSize", QSize(5, kMax)},
        {"label_notes", "QLabel", "text", "Notes"},
        {"plainTextEdit_notes", "QPlainTextEdit", "visible", false},
        {"comboBox_shape", "QComboBox", "currentText", "disk"},
        {"toolButton_brush", "QToolButton", "text", "Brush"},
        {"toolButton_brush", nullptr, "iconSize", QSize(26, 26)},
        {"toolButton_brush", nullptr, "minimumSize", QSize(85, 0)},
        {"toolButton_brush", nullptr, "toolButtonStyle", int(Qt::ToolButtonTextUnderIcon)},
        {"toolButton_change_label", "QToolButton", "text", "ChangeLabel"},
        {"toolButton_thres_low", "QToolButton", "text", "T-Min"},
        {"toolButton_thres_low", nullptr, "iconSize", QSize(28, 28)},
        {"toolButton_thres_low", nullptr, "minimumSize", QSize(100, 0)},
        {"toolButton_thres_low", nullptr, "toolButtonStyle", int(Qt::ToolButtonTextBesideIcon)},
        {"toolButton_thres_up", "QToolButton", "text", "T-Max"},
        {"toolButton_thres_range", "QToolButton", "text", "T-Range"},
        {"toolButton_thres_range", nullptr, "popupMode", int(QToolButton::DelayedPopup)},
    });
    // Range, step and start value of one spin box, kept in a single row so that a start value can
    // be read against its limits.
    struct SpinCase {
        const char* name;
        int minimum, maximum, step, value;
    };
    // The two rg ranges are shifted by one: the low end runs from -255 to 254 and the high end
    // from -254 to 255. Whatever value the low box holds, the high box can still hold a larger
    // one.
    for (const SpinCase& c : {SpinCase{"spinBox_size", 1, 500, 3, 25}, SpinCase{"spinBox_angle", 0, 359, 10, 0},
                              SpinCase{"spinBox_hole", 1, 500, 1, 25}, SpinCase{"spinBox_filt", 1, 500, 1, 25},
                              SpinCase{"spinBox_dist_filt", 1, 500, 1, 4},
                              SpinCase{"spinBox_thres_low", -255, 255, 3, 25},
                              SpinCase{"spinBox_thres_up", -255, 255, 3, 25},
                              SpinCase{"spinBox_rg_low", -255, 254, 3, -25},
                              SpinCase{"spinBox_rg_up", -254, 255, 3, 25}}) {
        SCOPED_TRACE(c.name);
        const auto* spin = host.findChild<QSpinBox*>(QString::fromUtf8(c.name));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), c.minimum);
        EXPECT_EQ(spin->maximum(), c.maximum);
        EXPECT_EQ(spin->singleStep(), c.step);
        // The value also depends on the order of calls in the form. A new QSpinBox ranges from 0
        // to 99, so setting -25 on spinBox_rg_low before its range would have been clamped to 0.
        EXPECT_EQ(spin->value(), c.value);
    }
    // The rows with {} check the spacing alone; the others compare all four margins, in the order
    // left, top, right, bottom.
    expectLayouts(host, {{"horizontalLayout_2", 2, {1, 1, 1, 1}},
                         {"verticalLayout_5", 2, {3, 2, 3, 2}},
                         {"horizontalLayout_9", 5, {}},
                         {"verticalLayout_9", 2, {3, 2, 3, 2}},
                         {"verticalLayout", 3, {1, 1, 1, 1}},
                         {"verticalLayout_8", 3, {1, 1, 1, 1}},
                         {"verticalLayout_2", 2, {3, 2, 3, 2}},
                         {"horizontalLayout_5", 2, {}},
                         {"verticalLayout_6", 2, {3, 2, 3, 2}},
                         {"verticalLayout_7", 2, {}}});
    // Index 7 is the eighth item of the row; its stretch factor lets it take up spare width when
    // the toolbox is wider than its contents.
    EXPECT_EQ(form.horizontalLayout_2->stretch(7), 1);
    EXPECT_EQ(form.groupBox_7->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(form.groupBox_7->sizePolicy().horizontalStretch(), 1);
    // Together with the current text "disk" in the table above, this fixes the order of the shapes
    // as well as their names.
    EXPECT_EQ(form.comboBox_shape->itemText(1), QStringLiteral("square"));
    EXPECT_EQ(form.comboBox_shape->itemText(2), QStringLiteral("rod"));
    EXPECT_EQ(form.spinBox_thres_up->toolTip().contains(QStringLiteral("MS Shell Dlg 2")), true);
    // Each of these pairs describes one filter or range, so the two boxes carry the same tool tip.
    // A change to one text has to be made to its partner as well.
    EXPECT_EQ(form.spinBox_rg_low->toolTip(), form.spinBox_rg_up->toolTip());
    EXPECT_EQ(form.spinBox_dist_filt->toolTip(), form.spinBox_filt->toolTip());

    // No button group: checking one tool leaves the others.
    form.toolButton_brush->click();
    form.toolButton_thres_low->click();
    // The brush stays checked after the second click, which also shows that the buttons are
    // checkable: isChecked() would be false for a plain push-type button.
    EXPECT_TRUE(form.toolButton_brush->isChecked());
    form.spinBox_size->stepUp();
    // One step is 3 for this box, so the start value 25 becomes 28.
    EXPECT_EQ(form.spinBox_size->value(), 28);
    form.spinBox_rg_low->setValue(300);
    // 300 is clamped to this box's own maximum, which is 254 and not the 255 of its partner.
    EXPECT_EQ(form.spinBox_rg_low->value(), 254);
}

// The add and modify dialogs use the same object names for the parts they share, so one loop
// checks both. What differs, chiefly the widget that takes the name, is checked afterwards through
// each form's own members.
TEST(Forms, LabelDialogForms)
{
    QDialog add;
    Ui_Wendrix addForm;
    addForm.setupUi(&add);
    QDialog modify;
    Ui_Yarvel modifyForm;
    modifyForm.setupUi(&modify);

    EXPECT_EQ(add.objectName(), QStringLiteral("Wendrix"));
    EXPECT_EQ(modify.objectName(), QStringLiteral("Yarvel"));
    for (QDialog* dialog : {&add, &modify}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        EXPECT_EQ(dialog->size(), QSize(262, 299));
        expectProperties(*dialog, {
            {"label", "QLabel", "text", "Name"},
            {"label", nullptr, "minimumSize", QSize(40, 0)},
            {"label_2", "QLabel", "text", "Color"},
            {"label_2", nullptr, "minimumSize", QSize(40, 0)},
            {"pushButton_color", "graphics::ColorButton", "text", QString()},
            {"pushButton_color", nullptr, "minimumSize", QSize(0, 35)},
            {"label_3", "QLabel", "text", "Discription"},
            {"textEdit_discrip", "QTextEdit", "plainText", QString()},
        });
        const auto* description = dialog->findChild<QTextEdit*>(QStringLiteral("textEdit_discrip"));
        // The empty description document: one empty paragraph in Ubuntu 11 pt.
        EXPECT_TRUE(description->toHtml().contains(QStringLiteral("font-family:'Ubuntu'; font-size:11pt;")));
        const auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        // The flags are compared as a whole, so a further standard button would fail just as a
        // missing one would.
        EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    }
    EXPECT_EQ(add.windowTitle(), QStringLiteral("Add Label"));
    EXPECT_EQ(modify.windowTitle(), QStringLiteral("Modify Label"));
    // Adding offers an editable combo box, which starts with no entries; modifying uses a plain
    // line edit instead.
    EXPECT_TRUE(addForm.comboBox_name->isEditable());
    EXPECT_EQ(addForm.comboBox_name->count(), 0);
    // In the add dialog the second item of the name row takes the spare width through a stretch
    // factor. The modify dialog leaves that factor at 0.
    EXPECT_EQ(addForm.horizontalLayout->stretch(1), 1);
    EXPECT_EQ(modifyForm.horizontalLayout->stretch(1), 0);
    EXPECT_EQ(modifyForm.lineEdit_name->text(), QString());
    EXPECT_EQ(modifyForm.verticalLayout->contentsMargins(), QMargins(6, 6, 6, 6));

    // A second translation pass resets the texts and the description, not the name or the colour.
    addForm.comboBox_name->setEditText(QStringLiteral("kept"));
    addForm.pushButton_color->setColor(QColor(1, 2, 3));
    addForm.pushButton_color->setText(QStringLiteral("x"));
    addForm.textEdit_discrip->setPlainText(QStringLiteral("typed"));
    // Calling retranslateUi again is what a language change at run time would do. The values typed
    // in above are set first, so that the checks below can tell what it overwrites from what it
    // leaves alone.
    addForm.retranslateUi(&add);
    EXPECT_EQ(addForm.comboBox_name->currentText(), QStringLiteral("kept"));
    EXPECT_EQ(addForm.pushButton_color->color(), QColor(1, 2, 3));
    EXPECT_EQ(addForm.pushButton_color->text(), QString());
    EXPECT_EQ(addForm.textEdit_discrip->toPlainText(), QString());
}

// Prefixes every translation with its context, so that the texts show where they were looked up.
class ContextMarkingTranslator : public QTranslator {
public:
    // The disambiguation and the plural number are ignored. For the context "Jintor" and the
    // source text "Brush" the result is "[Jintor]Brush", so one string shows both that a look-up
    // took place and under which context.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        return QStringLiteral("[%1]%2").arg(QString::fromUtf8(context), QString::fromUtf8(sourceText));
    }
    // A QTranslator without a loaded translation file reports itself as empty. This one has no
    // file but does supply texts, so it has to say so.
    bool isEmpty() const override { return false; }
};

TEST(Forms, TextsUseTheFormsContextAndNamedHostsKeepTheirNames)
{
    ContextMarkingTranslator translator;
    // Installed before the forms are set up, because setupUi looks the texts up while it runs; a
    // translator added later would leave the plain source texts in the widgets.
    QCoreApplication::installTranslator(&translator);

    QWidget panel;
    // The name has to be set before setupUi, which fills in the form's own name only when it finds
    // none.
    panel.setObjectName(QStringLiteral("myPanel"));
    Ui_FormLabelPanel panelForm;
    panelForm.setupUi(&panel);
    QWidget toolbox;
    toolbox.setObjectName(QStringLiteral("myToolbox"));
    Ui_Jintor toolboxForm;
    toolboxForm.setupUi(&toolbox);
    QDialog add;
    add.setObjectName(QStringLiteral("myDialog"));
    Ui_Wendrix addForm;
    addForm.setupUi(&add);
    QDialog modify;
    Ui_Yarvel modifyForm;
    modifyForm.setupUi(&modify);

    // The widgets hold the finished strings by now, so the checks below still see the marked
    // texts, and other tests in the process are not affected by the marking.
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(panel.objectName(), QStringLiteral("myPanel"));
    EXPECT_EQ(toolbox.objectName(), QStringLiteral("myToolbox"));
    EXPECT_EQ(add.objectName(), QStringLiteral("myDialog"));
    EXPECT_EQ(panelForm.pushButton_load->text(), QStringLiteral("[FormLabelPanel]Load Images..."));
    // An empty title shows that the form sets it without a look-up: through the translator it
    // would read "[FormLabelPanel]".
    EXPECT_EQ(panelForm.groupBox->title(), QString());
    EXPECT_EQ(toolboxForm.toolButton_brush->text(), QStringLiteral("[Jintor]Brush"));
    // Combo box entries are translated one by one, so their context is checked separately from
    // that of the button texts.
    EXPECT_EQ(toolboxForm.comboBox_shape->itemText(2), QStringLiteral("[Jintor]rod"));
    EXPECT_EQ(toolboxForm.groupBox_5->title(), QString());
    EXPECT_EQ(add.windowTitle(), QStringLiteral("[Wendrix]Add Label"));
    EXPECT_EQ(addForm.pushButton_color->text(), QString());
    EXPECT_EQ(modify.windowTitle(), QStringLiteral("[Yarvel]Modify Label"));
}

}  // namespace
