/*
 * Drives the Nestral loader dialog and the generated form it sits on, with scripted answers
 * standing in for file, folder and warning prompts. Each dialog test writes small Python scripts
 * into a temporary home or starts from saved settings, acts on the widgets, then compares the
 * combo boxes with the record from get_loader_settings(). A script reaches the rows by being
 * typed, which starts path_timer, by being picked, or through the constructor's settings. Scripts
 * that log their own runs show whether an import really happened, since an unwanted run might
 * leave no trace in the widgets.
 */
#include "GastrelTestHome.h"

#include "dialogs/DialogCustomLoader/gastrel.h"
#include "utils/Sarvell/Nestral.h"
#include "utils/Sarvell/Sarvell.h"

#include "graphics/GraphicsOptions.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>

using tessary::LoaderChoice;
using tessary::LoaderSettings;
using tessary::Nestral;

namespace {

// Lists the item texts in display order, so that one comparison covers content, order and count.
QStringList entries(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
}

// Uses the bare form without Nestral. The object name is set before setupUi() because the form
// must keep a name the caller has already given.
TEST(SarvellForm, BuildsTheNamedWidgetsWithTheirTexts)
{
    QDialog dialog;
    dialog.setObjectName("AlreadyNamed");
    Ui_Sarvell form;
    form.setupUi(&dialog);
    EXPECT_EQ(dialog.objectName(), "AlreadyNamed");
    EXPECT_EQ(dialog.windowTitle(), "Load Data Settings");
    EXPECT_EQ(dialog.size(), QSize(364, 151));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

    // The text column is compared only for labels and push buttons. For the line edit, combo
    // boxes, group box and button box the empty string is just a filler that is not checked.
    struct Named { QWidget* widget; const char* name; QString text; };
    const std::vector<Named> widgets = {
        {form.label, "label", "Loader Path"},
        {form.pushButton_select_file, "pushButton_select_file", "select file"},
        {form.pushButton_select_folder, "pushButton_select_folder", "select folder"},
        {form.label_2, "label_2", "Data Loader:"},
        {form.label_3, "label_3", "Label Map Loader:"},
        {form.label_5, "label_5", "."},
        {form.label_6, "label_6", "."},
        {form.lineEdit_path, "lineEdit_path", ""},
        {form.comboBox_oct_module, "comboBox_oct_module", ""},
        {form.comboBox_oct_func, "comboBox_oct_func", ""},
        {form.comboBox_label_module, "comboBox_label_module", ""},
        {form.comboBox_label_func, "comboBox_label_func", ""},
        {form.groupBox, "groupBox", ""},
        {form.buttonBox, "buttonBox", ""},
    };
    for (const auto& w : widgets) {
        EXPECT_EQ(w.widget->objectName(), w.name);
        // The group box is the dialog's direct child, and the other listed widgets belong to the
        // group box. Since groupBox is in the table too, it needs the other branch or it would be
        // expected to be its own parent.
        const QWidget* parent = w.widget == form.groupBox ? static_cast<QWidget*>(&dialog) : form.groupBox;
        EXPECT_EQ(w.widget->parentWidget(), parent) << w.name;
        if (auto* label = qobject_cast<QLabel*>(w.widget)) {
            EXPECT_EQ(label->text(), w.text) << w.name;
        }
        if (auto* button = qobject_cast<QPushButton*>(w.widget)) {
            EXPECT_EQ(button->text(), w.text) << w.name;
        }
    }
    EXPECT_EQ(form.label_2->minimumWidth(), 120);
    EXPECT_EQ(form.label_2->maximumWidth(), 120);
    // Stretch is looked up by layout position, so inserting or moving an item in this row shifts
    // what indexes 1 and 3 refer to.
    EXPECT_EQ(form.horizontalLayout_2->stretch(1), 1);
    EXPECT_EQ(form.horizontalLayout_2->stretch(3), 1);
    EXPECT_EQ(form.verticalLayout_2->spacing(), 5);
    EXPECT_EQ(form.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

class NestralTest : public loadertest::LoaderHome {
protected:
    // A script that records every run of its top level in `runs.txt`.
    QString countingScript(const QString& path, const QByteArray& functions)
    {
        // The path is pasted into a single-quoted Python literal, so it must contain no quote or
        // backslash. Mode 'a' appends, which lets several scripts share one log: running loader.py
        // twice would give two "loader.py" lines.
        const QByteArray counter = home.filePath("runs.txt").toUtf8();
        return writeFile(path, "open('" + counter + "', 'a').write('" + QFileInfo(path).fileName().toUtf8() +
                                   "\\n')\n" + functions);
    }
    // An empty result is what the tests take to mean that no counting script has run in this home.
    QString runs() const { return QString::fromUtf8(readFile(home.filePath("runs.txt"))); }
    // Joins the recorded prompts, file choosers included, as "title: text" lines. Clear
    // prompts.calls first when only the next action matters.
    QString warnings() const
    {
        QStringList texts;
        for (const auto& call : prompts.calls) texts << call.title + ": " + call.text;
        return texts.join('\n');
    }
};

// Two functions in a known order: load_image is the one a row starts on, so a test that expects
// load_label_map shows that the choice was really restored.
const QByteArray kFunctions = "def load_image(p):\n    pass\n\ndef load_label_map(p, app_name='x'):\n    pass\n";

TEST_F(NestralTest, WithoutSettingsBothRowsShowOnlyDefault)
{
    Nestral dialog;
    EXPECT_EQ(graphics::backgroundOption(), QColor(0x15, 0x15, 0x15, 0x3c));
    for (QComboBox* list : {dialog.ui->comboBox_oct_module, dialog.ui->comboBox_label_module})
        EXPECT_EQ(entries(list), QStringList{"default"});
    for (QWidget* hidden : std::initializer_list<QWidget*>{dialog.ui->comboBox_oct_func, dialog.ui->label_5,
                                                           dialog.ui->comboBox_label_func, dialog.ui->label_6})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), QSize(364, 151));
    EXPECT_EQ(dialog.maximumSize(), QSize(364, 151));
    EXPECT_FALSE(dialog.get_selected_path());

    // No path and both rows on default give no record, and asking for it shows one warning. A path
    // alone is enough for a record, as the folder test shows.
    EXPECT_FALSE(dialog.get_loader_settings());
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].title, "Warning");
    EXPECT_EQ(prompts.calls[0].text, "No loader selected. Default loader will be used.");
}

TEST_F(NestralTest, APickedScriptFillsTheRows)
{
    // zeta is defined before alpha so that script order and alphabetical order differ.
    const QString script = writeFile(home.filePath("scripts/mine.py"),
                                     "def zeta(p):\n    pass\n\ndef alpha(p, app_name='x'):\n    pass\n");
    Nestral dialog;
    // The answer has to be queued before the click, because click() runs the handler, prompt
    // included, before it returns.
    prompts.answers.push_back(script);
    dialog.ui->pushButton_select_file->click();
    EXPECT_EQ(prompts.calls.back().title, "Select file");
    EXPECT_EQ(entries(dialog.ui->comboBox_oct_module), (QStringList{"default", "mine"}));
    // Importing only offers the new module. The row stays on default, and its function list stays
    // hidden until a module is chosen.
    EXPECT_TRUE(dialog.ui->comboBox_oct_func->isHidden());

    dialog.ui->comboBox_oct_module->setCurrentText("mine");
    EXPECT_EQ(entries(dialog.ui->comboBox_oct_func), (QStringList{"zeta", "alpha"}));  // the script's order
    EXPECT_EQ(dialog.ui->comboBox_oct_func->currentText(), "zeta");
    EXPECT_FALSE(dialog.ui->comboBox_oct_func->isHidden());
    // The label row takes the second function while the data row keeps the first, so a mix-up
    // between the rows would show in the record.
    dialog.ui->comboBox_label_module->setCurrentText("mine");
    dialog.ui->comboBox_label_func->setCurrentText("alpha");

    auto settings = dialog.get_loader_settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->path, script);
    EXPECT_EQ(settings->data_loader, (LoaderChoice{"mine", "zeta"}));
    EXPECT_EQ(settings->label_loader, (LoaderChoice{"mine", "alpha"}));
    ASSERT_TRUE(settings->loaded_functions);
    EXPECT_NE(settings->imageLoader(), nullptr);

    dialog.ui->comboBox_oct_module->setCurrentText("default");  // back to the host reader
    EXPECT_EQ(dialog.ui->comboBox_oct_func->count(), 0);
    // The record still exists because the path and the label row are unchanged. Only the data
    // choice falls back, with an empty function name to match its emptied list.
    EXPECT_EQ(dialog.get_loader_settings()->data_loader, (LoaderChoice{"default", ""}));
}

TEST_F(NestralTest, AHalfTypedPathIsNeverRun)
{
    // "loader" is itself a script: typing on towards "loader.py" must not run it.
    countingScript(home.filePath("scripts/loader"), kFunctions);
    const QString target = countingScript(home.filePath("scripts/loader.py"), kFunctions);
    Nestral dialog;
    // The spy has to exist before the typing starts, so that no timeout of path_timer is missed.
    QSignalSpy imported(dialog.path_timer, &QTimer::timeout);
    // Sets each prefix in turn, passing through the existing file "loader" on the way to
    // "loader.py". No events are processed inside the loop, so the timer cannot fire here, and the
    // next check shows that setText() itself imports nothing.
    for (qsizetype n = 1; n <= target.size(); ++n) dialog.ui->lineEdit_path->setText(target.left(n));
    EXPECT_TRUE(runs().isEmpty());
    // wait() runs the event loop until the timer fires or five seconds pass. The import must be
    // finished when it returns, because the log is read straight away.
    ASSERT_TRUE(imported.wait(5000));
    // One line proves both points: the script ran once, and its neighbour "loader" did not run.
    EXPECT_EQ(runs(), "loader.py\n");
    EXPECT_EQ(entries(dialog.ui->comboBox_label_module), (QStringList{"default", "loader"}));

    // Typing on past an existing file to a missing path cancels the pending import.
    dialog.ui->lineEdit_path->setText(target.left(target.size() - 3));
    // Dropping three characters from "loader.py" gives "loader", which exists, and adding an x
    // gives "loader.pyx", which does not. After this last text no timer may be left running.
    dialog.ui->lineEdit_path->setText(target + "x");
    EXPECT_FALSE(dialog.path_timer->isActive());
}

TEST_F(NestralTest, RestoresSettings)
{
    const QString script = writeFile(home.filePath("scripts/mine.py"), kFunctions);
    // An object without any modules. The rows can only show "mine" if the constructor imports the
    // script again instead of reusing this one.
    auto given = std::make_shared<host::LoadedFunctions>();
    LoaderSettings settings;
    settings.loaded_functions = given;
    settings.data_loader = {"mine", "load_label_map"};
    settings.label_loader = {"default", ""};

    settings.path = script;
    {
        Nestral dialog(nullptr, settings);
        EXPECT_NE(dialog.loaded_functions, given);  // imported again
        EXPECT_EQ(dialog.ui->comboBox_oct_module->currentText(), "mine");
        EXPECT_EQ(dialog.ui->comboBox_oct_func->currentText(), "load_label_map");
        EXPECT_EQ(dialog.ui->comboBox_label_module->currentText(), "default");
        EXPECT_TRUE(dialog.ui->comboBox_label_func->isHidden());
    }

    settings.loaded_functions = nullptr;  // nothing was imported: both rows offer the host readers only
    {
        Nestral dialog(nullptr, settings);
        // The path in the settings is ignored as well: without loaded functions the dialog starts
        // blank, although settings.path still names the script.
        EXPECT_TRUE(dialog.ui->lineEdit_path->text().isEmpty());
        EXPECT_EQ(entries(dialog.ui->comboBox_oct_module), QStringList{"default"});
        EXPECT_EQ(entries(dialog.ui->comboBox_label_module), QStringList{"default"});
        // The blank start does not block later work, and picking the same script now fills the
        // rows as usual.
        prompts.answers.push_back(script);
        dialog.on_browse_file();
        EXPECT_EQ(entries(dialog.ui->comboBox_oct_module), (QStringList{"default", "mine"}));
    }
}

TEST_F(NestralTest, ReadsTheNewerDialogsRecord)
{
    // The newer dialog records its loader folder as the path, with its own import of that folder.
    writeScript("mine.py", kFunctions);
    writeScript("other.py", "def read(p):\n    pass\n");
    std::optional<LoaderSettings> record;
    {
        tessary::Gastrel settingsDialog;
        // Gastrel is still importing its folder after construction, so events must be served until
        // it is done. Names set earlier could refer to functions that are not loaded yet.
        ASSERT_TRUE(testsupport::serveEventsUntil([&] { return !settingsDialog.importing(); }));
        // This dialog takes "module.function" in one field. "other.read" comes back below as the
        // choice {"other", "read"}.
        settingsDialog.line_edit_data->setText("other.read");
        settingsDialog.line_edit_label->setText("mine.load_label_map");
        // The record outlives the dialog that made it. Its loaded functions are held by a shared
        // pointer, so they stay usable after the block ends.
        record = settingsDialog.get_loader_settings();
    }
    ASSERT_TRUE(record);
    ASSERT_EQ(record->path, loaderDir());

    Nestral dialog(nullptr, record);
    EXPECT_EQ(dialog.loaded_functions, record->loaded_functions);  // a folder is not imported again
    EXPECT_EQ(entries(dialog.ui->comboBox_oct_module), (QStringList{"default", "mine", "other"}));
    EXPECT_EQ(dialog.ui->comboBox_oct_module->currentText(), "other");
    EXPECT_EQ(dialog.ui->comboBox_label_func->currentText(), "load_label_map");

    // Reading the record back without touching a widget must give the same path and choices, so
    // opening and accepting the old dialog loses nothing.
    const auto result = dialog.get_loader_settings();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, loaderDir());
    EXPECT_EQ(result->data_loader, (LoaderChoice{"other", "read"}));
    EXPECT_EQ(result->label_loader, (LoaderChoice{"mine", "load_label_map"}));
    EXPECT_NE(result->imageLoader(), nullptr);
    EXPECT_NE(result->labelLoader(), nullptr);
}

TEST_F(NestralTest, OnlyPythonScriptsAreImported)
{
    // Files with a top level that leaves a trace: none of them may run.
    const QString text = countingScript(home.filePath("scripts/notes.txt"), kFunctions);
    // The suffix check is case-sensitive: "UP.PY" is refused just like a text file or a name
    // without a suffix.
    const QString upper = countingScript(home.filePath("scripts/UP.PY"), kFunctions);
    const QString bare = countingScript(home.filePath("scripts/loader"), kFunctions);
    Nestral dialog;
    for (const QString& path : {text, upper, bare}) {
        SCOPED_TRACE(path.toStdString());
        // Each path is tried both ways, typed and then picked. Typing is refused silently by not
        // starting the timer, while picking shows a warning.
        dialog.ui->lineEdit_path->setText(path);
        EXPECT_FALSE(dialog.path_timer->isActive());
        prompts.answers.push_back(path);
        // Drops the prompts of the previous path, so that the warning found below belongs to this
        // one.
        prompts.calls.clear();
        dialog.ui->pushButton_select_file->click();
        EXPECT_TRUE(warnings().contains("is not a loader script")) << warnings().toStdString();
        EXPECT_EQ(entries(dialog.ui->comboBox_oct_module), QStringList{"default"});
    }
    // Checked once after the loop, because the log only grows: a run by any of the three files
    // would still be visible here.
    EXPECT_TRUE(runs().isEmpty()) << runs().toStdString();
}

TEST_F(NestralTest, AFolderIsRecordedButNotImported)
{
    Nestral dialog;
    prompts.answers.push_back(home.filePath("scripts"));
    dialog.ui->pushButton_select_folder->click();
    EXPECT_EQ(prompts.calls.back().title, "Select Folder");
    EXPECT_EQ(entries(dialog.ui->comboBox_oct_module), QStringList{"default"});
    const auto settings = dialog.get_loader_settings();
    ASSERT_TRUE(settings);  // a path with both rows on default still gives a record
    EXPECT_EQ(settings->path, home.filePath("scripts"));
    EXPECT_FALSE(settings->loaded_functions);
    EXPECT_EQ(settings->data_loader, (LoaderChoice{"default", ""}));
}

TEST_F(NestralTest, ABrokenScriptLeavesTheDialogAsItWas)
{
    // A good import comes first, so there is something to lose when the second script raises at
    // its top level.
    const QString good = writeFile(home.filePath("scripts/good.py"), kFunctions);
    const QString broken = writeFile(home.filePath("scripts/broken.py"), "raise RuntimeError('not today')\n");
    Nestral dialog;
    prompts.answers.push_back(good);
    dialog.on_browse_file();
    prompts.answers.push_back(broken);
    dialog.on_browse_file();
    EXPECT_TRUE(warnings().contains("not today")) << warnings().toStdString();
    EXPECT_EQ(entries(dialog.ui->comboBox_oct_module), (QStringList{"default", "good"}));
    // The previous functions must still be in place, not just their names in the combo box. A
    // failed import may replace neither.
    EXPECT_EQ(dialog.loaded_functions->moduleNames(), QStringList{"good"});
}

}  // namespace
