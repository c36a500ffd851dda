/*
 * Drives the loader settings dialog and its code editor on a folder of Python scripts, and
 * compares the list, the preview, the messages, the files on disk and the resulting settings. A
 * test writes its scripts, opens the dialog and waits for the background import before it reads
 * the list. File choices and answers to questions are queued in prompts before the click that
 * needs them, and the prompts that appeared are read back from the same object. A dialog opened
 * from within the dialog is handled by a callback that plays the user. Several tests finally call
 * the chosen Python functions through the settings.
 */
#include "GastrelTestHome.h"

#include "dialogs/DialogCustomLoader/gastrel.h"
#include "dialogs/DialogCustomLoader/morvath.h"
#include "host/python/LoaderFunctions.h"
#include "host/python/PythonErrors.h"
#include "host/python/PythonRuntime.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <chrono>
#include <filesystem>
#include <memory>

using tessary::Gastrel;
using tessary::LoaderChoice;
using tessary::LoaderSettings;

namespace {

// The import lines bring in other names that must not be offered as loaders. The constant 9 and
// the echoed app_name give values that can be recognised when the functions are called later.
const QByteArray kTwoLoaders = R"PY(import numpy as np
from os.path import join

def load_image(file_path):
    return np.full((3, 4), 9, dtype=np.uint8)

def load_label_map(file_path, app_name="tessary"):
    return ({"Default": np.zeros((3, 4), dtype=np.uint8)}, "notes of " + app_name)
)PY";

// Returns the rows from top to bottom, so comparing the result checks the order as well as the
// contents.
QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
}

QString currentText(const QListWidget* list)
{
    // A list without a current item gives an empty string, so a test comparing the text fails
    // instead of dereferencing null.
    return list->currentItem() ? list->currentItem()->text() : QString();
}

// Prompts take their answers from a queue in the order they were pushed. A question that finds no
// answer counts as No, so a test of a refusal simply queues nothing.
class GastrelTest : public loadertest::LoaderHome {
protected:
    // Answers the next Yes/No question with Yes.
    void answerYes() { prompts.answers.push_back(int(QMessageBox::Yes)); }
};

// The dialog imports the loader folder off the GUI thread: serves events until its list is filled.
void waitForList(Gastrel& dialog)
{
    // EXPECT records a failure but lets the calling test run on, so the checks after it may then
    // report a list that is not yet filled.
    EXPECT_TRUE(testsupport::serveEventsUntil([&] { return !dialog.importing(); }));
}

// Clicks a button of the dialog and waits for the list to be filled again when the click refreshed it.
void clickAndWait(Gastrel& dialog, QPushButton* button)
{
    // click() runs the button's handler before it returns. A refresh started by it is therefore
    // already under way when the wait begins, and without one the wait ends at once.
    button->click();
    waitForList(dialog);
}

// Clicks Test or OK in the code editor and waits for the test it starts to be answered.
void clickAndWait(tessary::CustomLoaderCodeEditorDialog& editor, QPushButton* button)
{
    button->click();
    EXPECT_TRUE(testsupport::serveEventsUntil([&] { return !editor.testing(); }));
}

TEST_F(GastrelTest, OpensWithAGoodABrokenAndAnAllRetiredScript)
{
    writeScript("a_good.py", kTwoLoaders);
    // Two functions that differ only in case, in a module with a capital letter: the sort order
    // and the preview must tell them apart.
    writeScript("B.py", "def load(p):\n    return None\n\ndef Load(p):\n    return None\n");
    writeScript("b_broken.py", "raise RuntimeError('boom at import')\n");
    writeScript("c_retired.py", "#deleted\ndef f(p):\n    pass\n\n#deleted\ndef g(p):\n    pass\n");
    // "default" is the word the dialog uses for "no loader chosen", so a script of that name could
    // not be told from it and has to be skipped.
    writeScript("default.py", "def f(p):\n    pass\n");

    Gastrel dialog(nullptr, std::nullopt);

    waitForList(dialog);

    EXPECT_FALSE(QFileInfo::exists(loaderScript("c_retired.py")));  // removed before the import
    // The rows are sorted with capitals before small letters, by module and then by function, so B
    // precedes a_good and B.Load precedes B.load. Neither the broken script nor default.py has a
    // row.
    EXPECT_EQ(itemTexts(dialog.list_widget),
              (QStringList{"B.Load", "B.load", "a_good.load_image", "a_good.load_label_map"}));
    EXPECT_EQ(currentText(dialog.list_widget), "B.Load");
    // With no saved choice the first row becomes current, and the preview shows the source of that
    // function alone. The other function of B.py is left out.
    EXPECT_EQ(dialog.code_editor->toPlainText(), "def Load(p):\n    return None\n");
    EXPECT_TRUE(dialog.line_edit_data->text().isEmpty());
    EXPECT_EQ(dialog.line_edit_data->placeholderText(), "default");

    // The broken script and the unusable name are skipped and named, in one message.
    const auto messages = shown("Loader Error");
    // ASSERT is used because the next lines read messages[0], which does not exist in an empty
    // vector.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains("b_broken.py: boom at import")) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains("default.py")) << messages[0].text.toStdString();
}

TEST_F(GastrelTest, ASkippedScriptIsNamedOncePerDialog)
{
    writeScript("a_good.py", kTwoLoaders);
    // This one is broken by its syntax, so unlike a script that raises, it fails before any of its
    // code runs.
    writeScript("b_broken.py", "def f(:\n");
    LoaderSettings settings;
    settings.data_loader = {"a_good", "load_image"};
    Gastrel dialog(nullptr, settings);  // restoring the choice imports the folder once, as opening does
    waitForList(dialog);
    // Restoring the saved choice and filling the list both need the folder's functions. A second
    // import would show the message a second time.
    EXPECT_EQ(shown("Loader Error").size(), 1u);
    EXPECT_EQ(currentText(dialog.list_widget), "a_good.load_image");
}

TEST_F(GastrelTest, OnlyPublicFunctionsAreOffered)
{
    // load_image calls _helper, so the underscore only keeps a function out of the list; within
    // its own module it stays usable.
    writeScript("mine.py", "def _helper(p):\n    return p\n\ndef __hidden(p):\n    pass\n\n"
                           "def load_image(p):\n    return _helper(None)\n");
    Gastrel dialog;
    waitForList(dialog);
    EXPECT_EQ(itemTexts(dialog.list_widget), QStringList{"mine.load_image"});
    EXPECT_TRUE(shown("Loader Error").empty());
}

TEST_F(GastrelTest, AnEmptyFolderGivesAnEmptyListAndPreview)
{
    Gastrel dialog;
    waitForList(dialog);
    EXPECT_TRUE(QFileInfo(loaderDir()).isDir());
    EXPECT_EQ(dialog.list_widget->count(), 0);
    EXPECT_TRUE(dialog.code_editor->toPlainText().isEmpty());
    // An empty folder is a normal state: neither a message nor a question appears.
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(GastrelTest, AFileInPlaceOfTheFolderKeepsTheDialogFromOpening)
{
    writeFile(home.filePath(".varnic/customDataLoader"), "not a folder");
    // The exception comes straight out of the constructor, so there is no dialog to wait for, and
    // the caller has to be ready to catch it.
    EXPECT_THROW(Gastrel dialog, std::runtime_error);
}

// The two conversions between a loader choice and its text line are static, so this test needs
// neither a dialog nor a script folder.
TEST(GastrelLoaderLines, FormatAndParse)
{
    // Both parts are trimmed first. An empty module or exactly "default" gives "default" and drops
    // the function, while "Default" with a capital is kept as a module name: "Default" and "f"
    // give "Default.f". Without a function the line is the module alone, with no dot.
    struct Format { QString module, function, line; };
    for (const auto& c : std::vector<Format>{{"m", "f", "m.f"},
                                             {" m ", " f ", "m.f"},
                                             {"", "f", "default"},
                                             {"default", "f", "default"},
                                             {"Default", "f", "Default.f"},
                                             {" Default ", "", "Default"},
                                             {"m", "", "m"}})
        EXPECT_EQ(Gastrel::_format_loader_line(c.module, c.function), c.line) << c.module.toStdString();

    // Parsing is more lenient than formatting: a bare "default" is recognised in any mixture of
    // case. A line is split at its first dot, so "a.b.c" gives module "a" and function "b.c", and
    // blanks around both parts are removed.
    struct Parse { QString line, module, function; };
    for (const auto& c : std::vector<Parse>{{"", "default", ""},
                                            {"  DeFaUlT ", "default", ""},
                                            {"Default", "default", ""},
                                            {"a.b.c", "a", "b.c"},
                                            {" a . b ", "a", "b"},
                                            {"mod", "mod", ""},
                                            {"default.load", "default", "load"}})
        EXPECT_EQ(Gastrel::_parse_loader_line(c.line), std::make_pair(c.module, c.function)) << c.line.toStdString();
}

TEST_F(GastrelTest, RestoresSavedChoices)
{
    writeScript("a.py", "def f(p):\n    pass\n\ndef g(p):\n    pass\n");
    struct Case {
        const char* name;
        LoaderChoice data, label;
        // The last of these is the list's current row; the first two are the texts of the loader
        // fields, which may name something the list does not have.
        QString dataText, labelText, current;
    };
    // The texts come back as saved even when the function has gone, as with "a.gone". Only the
    // data choice moves the selection, and only if it names an existing row: a label choice of a.g
    // alone leaves the current row on the first entry, a.f.
    const std::vector<Case> cases = {
        {"chosen function becomes current", {"a", "g"}, {}, "a.g", "", "a.g"},
        {"function no longer there", {"a", "gone"}, {"a", "f"}, "a.gone", "a.f", "a.f"},
        {"only a label loader", {}, {"a", "g"}, "", "a.g", "a.f"},
        {"module without function", {"a", ""}, {}, "a", "", "a.f"},
    };
    for (const Case& c : cases) {
        LoaderSettings settings;
        settings.data_loader = c.data;
        settings.label_loader = c.label;
        Gastrel dialog(nullptr, settings);
        waitForList(dialog);
        EXPECT_EQ(dialog.line_edit_data->text(), c.dataText) << c.name;
        EXPECT_EQ(dialog.line_edit_label->text(), c.labelText) << c.name;
        EXPECT_EQ(currentText(dialog.list_widget), c.current) << c.name;
    }
}

TEST_F(GastrelTest, BothDefaultGivesAWarningAndNoSettings)
{
    writeScript("a.py", "def f(p):\n    pass\n");
    Gastrel dialog;
    waitForList(dialog);
    // Two default sides mean that there is nothing to hand over, so the result is empty rather
    // than a settings object with two default entries. The warning is raised by this call.
    EXPECT_FALSE(dialog.get_loader_settings());
    const auto warnings = shown("Warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "No loader selected. Default loader will be used.");
    EXPECT_EQ(warnings[0].icon, QMessageBox::Warning);
}

TEST_F(GastrelTest, AssignedFunctionsStayCallableAfterTheDialogIsGone)
{
    writeScript("a_good.py", kTwoLoaders);
    // Declared outside the inner block so that it outlives the dialog; the functions are called
    // after the dialog has been destroyed.
    std::optional<LoaderSettings> settings;
    {
        auto dialog = std::make_unique<Gastrel>();
        waitForList(*dialog);
        // Opening the dialog selects a row by itself, so the state without a selection has to be
        // produced by hand.
        dialog->list_widget->setCurrentItem(nullptr);
        clickAndWait(*dialog, dialog->btn_assign_data);  // nothing selected
        ASSERT_EQ(shown("Load Data Settings").size(), 1u);
        EXPECT_EQ(shown("Load Data Settings")[0].text, "Select a loader function in the list first.");
        EXPECT_TRUE(dialog->line_edit_data->text().isEmpty());

        // The rows are sorted: 0 is a_good.load_image and 1 is a_good.load_label_map. The label
        // side is assigned first, which shows that the two fields can be filled in either order.
        dialog->list_widget->setCurrentRow(1);
        clickAndWait(*dialog, dialog->btn_assign_label);
        dialog->list_widget->setCurrentRow(0);
        clickAndWait(*dialog, dialog->btn_assign_data);
        EXPECT_EQ(dialog->line_edit_data->text(), "a_good.load_image");
        EXPECT_EQ(dialog->line_edit_label->text(), "a_good.load_label_map");
        settings = dialog->get_loader_settings();
    }
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->path, loaderDir());
    EXPECT_EQ(settings->data_loader, (LoaderChoice{"a_good", "load_image"}));
    EXPECT_EQ(settings->label_loader, (LoaderChoice{"a_good", "load_label_map"}));

    // No file of this name is needed, since the test's load_image ignores its argument.
    const auto image = settings->imageLoader()->callImageLoader("any.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->shapeText(), "(3, 4)");
    // The array has 3 rows and 4 columns, so {2, 3} is its last element; np.full put 9 everywhere.
    EXPECT_EQ(image->value({2, 3}), 9.0);
    const auto labels = settings->labelLoader()->callLabelLoader("", QStringLiteral("Tessary"));
    // The capital T proves that the application name was passed on: the default in the Python
    // signature would have given "notes of tessary".
    EXPECT_EQ(labels.notes, QString("notes of Tessary"));
}

TEST_F(GastrelTest, ClearingOneSideLeavesItDefault)
{
    writeScript("a.py", "def f(p):\n    pass\n");
    LoaderSettings saved;
    saved.data_loader = {"a", "f"};
    saved.label_loader = {"a", "f"};
    Gastrel dialog(nullptr, saved);
    waitForList(dialog);
    clickAndWait(dialog, dialog.btn_clear_label);
    const auto settings = dialog.get_loader_settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->data_loader, (LoaderChoice{"a", "f"}));
    // A cleared side is reported as the module "default" with no function, not as an empty choice,
    // as long as the other side is set.
    EXPECT_EQ(settings->label_loader, (LoaderChoice{"default", ""}));
    clickAndWait(dialog, dialog.btn_clear_data);
    // With the second side cleared too, the result is empty again, as for a dialog in which
    // nothing was ever chosen.
    EXPECT_FALSE(dialog.get_loader_settings());
}

TEST_F(GastrelTest, RetiringFunctions)
{
    const QByteArray script = "def f(p):\n    pass\n\ndef g(p):\n    pass\n";
    const QString path = writeScript("a.py", script);
    LoaderSettings saved;
    saved.data_loader = {"a", "f"};
    saved.label_loader = {"a", "f"};
    Gastrel dialog(nullptr, saved);
    waitForList(dialog);
    ASSERT_EQ(currentText(dialog.list_widget), "a.f");

    clickAndWait(dialog, dialog.btn_remove);  // the question is answered No
    const auto questions = shown("Remove Loader Function");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Mark 'a.f' as deleted?\n\nA '#deleted' marker will be added in:\n" + path);
    // The question comes before any change, so answering No leaves the file exactly as it was.
    EXPECT_EQ(readFile(path), script);
    EXPECT_EQ(dialog.list_widget->count(), 2);

    answerYes();
    clickAndWait(dialog, dialog.btn_remove);
    // The marker goes on a line of its own directly above the def. Function f opens this file, so
    // the expected text is simply the marker followed by the old script; the function's code is
    // kept.
    EXPECT_EQ(readFile(path), "#deleted\n" + script);
    EXPECT_EQ(itemTexts(dialog.list_widget), QStringList{"a.g"});
    EXPECT_TRUE(dialog.line_edit_data->text().isEmpty());  // both showed the retired function
    EXPECT_TRUE(dialog.line_edit_label->text().isEmpty());

    // Retiring the last function removes the script; the preview keeps its text.
    dialog.line_edit_data->setText("a.f");  // another function's line stays
    answerYes();
    clickAndWait(dialog, dialog.btn_remove);
    // With f already marked, retiring g leaves no live function in the script, and such a script
    // is deleted instead of being kept with markers only.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(dialog.list_widget->count(), 0);
    // The retired function was a.g. A field is cleared only if it names the function being
    // retired, so this one keeps its text.
    EXPECT_EQ(dialog.line_edit_data->text(), "a.f");
    EXPECT_EQ(dialog.code_editor->toPlainText(), "def g(p):\n    pass\n");
}

// Chooses the menu action with the given text (or dismisses the menu) instead of showing it.
class MenuChoosingGastrel : public Gastrel {
public:
    // While this is empty no action with a text can match, so the menu counts as dismissed.
    QString choose;
    int menus = 0;

protected:
    // A real menu would block the test until somebody used it. Returning one of the menu's own
    // actions stands for a click on it, and nullptr for closing the menu without a choice.
    QAction* execContextMenu(QMenu& menu, const QPoint&) override
    {
        ++menus;
        for (QAction* action : menu.actions())
            if (action->text() == choose) return action;
        return nullptr;
    }
};

TEST_F(GastrelTest, ContextMenuDeletesTheItemUnderTheCursor)
{
    const QString path = writeScript("a.py", "def f(p):\n    pass\n\ndef g(p):\n    pass\n");
    MenuChoosingGastrel dialog;
    waitForList(dialog);
    dialog.show();
    QListWidget* list = dialog.list_widget;
    // Item rectangles and the position carried by the signal are both in viewport coordinates, so
    // no conversion is needed. The dialog is shown first so that the rows have been laid out.
    const QPoint onSecond = list->visualItemRect(list->item(1)).center();
    const QPoint below(5, list->viewport()->height() - 3);
    // Guards the test itself: if the list were too short, the point near its bottom edge could hit
    // a row and the check for "no menu" would mean something else.
    ASSERT_EQ(list->itemAt(below), nullptr);

    Q_EMIT list->customContextMenuRequested(below);
    EXPECT_EQ(dialog.menus, 0);

    Q_EMIT list->customContextMenuRequested(onSecond);  // dismissed: only the selection follows
    EXPECT_EQ(dialog.menus, 1);
    // The first row was current until now, so the right-click itself moved the selection, even
    // though the menu was dismissed.
    EXPECT_EQ(currentText(list), "a.g");
    EXPECT_EQ(dialog.code_editor->toPlainText(), "def g(p):\n    pass\n");

    dialog.choose = "Delete";
    answerYes();
    Q_EMIT list->customContextMenuRequested(onSecond);
    waitForList(dialog);
    EXPECT_EQ(itemTexts(list), QStringList{"a.f"});
    // Function f is still live, so the script stays and only g gets the marker above its def.
    EXPECT_TRUE(readFile(path).contains("#deleted\ndef g"));
}

// Adds a place for source scripts outside the loader folder and a way to answer the file dialog. A
// test that also expects a question calls pick() first and answerYes() second, since the file
// dialog comes first.
class GastrelAddFromFile : public GastrelTest {
protected:
    QString outside(const QString& name, const QByteArray& text) { return writeFile(home.filePath("elsewhere/" + name), text); }
    void pick(const QString& path) { prompts.answers.push_back(path); }
};

TEST_F(GastrelAddFromFile, CopiesAndPreselectsThePreferredFunction)
{
    const QString source =
        outside("mine.py", "def first(p):\n    pass\n\ndef load_image(p):\n    pass\n\ndef load_data(p):\n    pass\n");
    // An unusual set of rights, with execution for the owner and none for others, so that equal
    // rights on the copy cannot come from the defaults for new files.
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
    // Five hours in the past: a copy that simply received the current time would be told apart
    // with certainty.
    const auto time = std::filesystem::last_write_time(source.toStdString()) - std::chrono::hours(5);
    std::filesystem::last_write_time(source.toStdString(), time);

    Gastrel dialog;

    waitForList(dialog);
    pick(source);
    clickAndWait(dialog, dialog.btn_add_from_file);
    const QString copy = loaderScript("mine.py");
    EXPECT_EQ(readFile(copy), readFile(source));
    EXPECT_EQ(QFileInfo(copy).permissions(), QFileInfo(source).permissions());
    EXPECT_EQ(std::filesystem::last_write_time(copy.toStdString()), time);
    // load_data is preferred although it is defined last and load_image is present as well;
    // neither file order nor list order decides here.
    EXPECT_EQ(currentText(dialog.list_widget), "mine.load_data");
    EXPECT_EQ(prompts.calls.front().kind, "openFileName");
    EXPECT_EQ(prompts.calls.front().title, "Add loader from file");
}

TEST_F(GastrelAddFromFile, TheSameFileOrAHardLinkToItIsNeitherAskedNorCopied)
{
    const QString script = writeScript("a.py", "def helper(p):\n    pass\n\ndef load_image(p):\n    pass\n");
    const QString link = home.filePath("elsewhere/a.py");
    QDir().mkpath(home.filePath("elsewhere"));
    // A hard link is a second name for the same file, so comparing paths would not recognise it.
    // The code has to compare the files themselves.
    std::filesystem::create_hard_link(script.toStdString(), link.toStdString());

    Gastrel dialog;

    waitForList(dialog);
    for (const QString& chosen : {script, link}) {
        // Puts the selection on a.helper before each pass, so that finding a.load_image current
        // afterwards shows that this pass selected it.
        dialog.list_widget->setCurrentRow(0);
        pick(chosen);
        clickAndWait(dialog, dialog.btn_add_from_file);
        // The most recent prompt is still the file dialog, so no question about replacing the
        // script followed it.
        EXPECT_EQ(prompts.calls.back().kind, "openFileName") << "no question for " << chosen.toStdString();
        // A copy would have replaced the script by a new file and broken the link.
        EXPECT_EQ(std::filesystem::hard_link_count(script.toStdString()), 2u);
        EXPECT_EQ(currentText(dialog.list_widget), "a.load_image");
    }
}

TEST_F(GastrelAddFromFile, ReplacingAnotherScriptIsAskedFirst)
{
    const QByteArray original = "def kept(p):\n    pass\n";
    writeScript("a.py", original);
    const QString source = outside("a.py", "def replaced(p):\n    pass\n");
    Gastrel dialog;
    waitForList(dialog);

    // Only the path is queued. The question that follows finds no answer and is taken as No.
    pick(source);  // then No
    clickAndWait(dialog, dialog.btn_add_from_file);
    const auto questions = shown("Add Loader From File");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Replace existing loader file?\n" + loaderScript("a.py"));
    EXPECT_EQ(readFile(loaderScript("a.py")), original);

    pick(source);
    answerYes();
    clickAndWait(dialog, dialog.btn_add_from_file);
    // The old function kept has disappeared from the list: the script was replaced as a whole, not
    // merged.
    EXPECT_EQ(itemTexts(dialog.list_widget), QStringList{"a.replaced"});
}

TEST_F(GastrelAddFromFile, FailuresEndTheActionWithAMessage)
{
    struct Case {
        const char* name;
        QByteArray text;
        QString title;
        QString message;    // part of the message
        // Whether the script is in the loader folder after the failure. An unusable name is
        // refused before copying, whereas missing functions or an error at import show up only
        // once the copy is in place, and the copy then stays.
        bool copied;
    };
    // A dotted file name cannot serve as a module name because loader lines are split at the first
    // dot: "dotted.name.f" would be read as module "dotted" and function "name.f".
    const std::vector<Case> cases = {
        {"plain.py", "x = 1\n", "Loader Error", "No loader functions were found in:\n", true},
        {"raises.py", "raise ValueError('bad top level')\n", "Add Loader From File", "bad top level", true},
        {"default.py", "def f(p):\n    pass\n", "Add Loader From File", "cannot name a loader module", false},
        {"dotted.name.py", "def f(p):\n    pass\n", "Add Loader From File", "cannot name a loader module", false},
    };
    Gastrel dialog;
    waitForList(dialog);
    for (const Case& c : cases) {
        // The dialog is shared by all cases, so earlier prompts are dropped to make sure that the
        // last one belongs to this file.
        prompts.calls.clear();
        pick(outside(c.name, c.text));
        clickAndWait(dialog, dialog.btn_add_from_file);
        ASSERT_FALSE(prompts.calls.empty()) << c.name;
        const auto& last = prompts.calls.back();
        EXPECT_EQ(last.title, c.title) << c.name;
        EXPECT_TRUE(last.text.contains(c.message)) << c.name << ": " << last.text.toStdString();
        EXPECT_EQ(QFileInfo::exists(loaderScript(c.name)), c.copied) << c.name;
    }
}

TEST_F(GastrelAddFromFile, AnAllRetiredScriptDisappearsAgain)
{
    Gastrel dialog;
    waitForList(dialog);
    pick(outside("old.py", "#deleted\ndef f(p):\n    pass\n"));
    clickAndWait(dialog, dialog.btn_add_from_file);
    // The clean-up that runs at opening applies after adding as well: a script whose functions are
    // all marked is removed, here together with its fresh copy. The original outside the folder is
    // a different file.
    EXPECT_FALSE(QFileInfo::exists(loaderScript("old.py")));
    EXPECT_EQ(dialog.list_widget->count(), 0);
}

TEST_F(GastrelTest, LoaderWrittenInTheEditorIsTestedSavedAssignedAndCalledAfterTheDialogCloses)
{
    // Three functions with different parts to play: helper must not be preselected, load_image
    // returns known numbers, and load_label_map raises only when it is called.
    const QString code = R"PY(import numpy as np

def helper(x):
    return x

def load_image(file_path):
    return np.arange(12, dtype=np.uint16).reshape(3, 4)

def load_label_map(file_path, app_name="tessary"):
    raise NotImplementedError("Implement load_label_map")
)PY";
    std::optional<LoaderSettings> settings;
    {
        Gastrel dialog;
        waitForList(dialog);
        // Stands in for the user while the editor is open. The integer it returns is the dialog's
        // result, so the code that opened the editor sees the same outcome as after real clicks.
        prompts.onDialog = [&](QDialog* shownDialog) {
            auto* editor = qobject_cast<tessary::CustomLoaderCodeEditorDialog*>(shownDialog);
            EXPECT_NE(editor, nullptr);
            // EXPECT does not stop the callback, so it returns here itself; the lines below would
            // otherwise use a null pointer.
            if (!editor) return int(QDialog::Rejected);
            EXPECT_FALSE(editor->file_path);  // nothing was selected
            editor->name_edit->setText("my_loader");
            editor->editor->setPlainText(code);
            clickAndWait(*editor, editor->btn_test);
            clickAndWait(*editor, editor->btn_ok);
            return editor->result();
        };
        clickAndWait(dialog, dialog.btn_add_from_code);

        const auto tests = shown("Test Loader");
        // One message although OK runs a test as well: only the Test button reports success, while
        // OK goes on silently.
        ASSERT_EQ(tests.size(), 1u);
        // Success despite the raise in load_label_map shows that the test imports the module and
        // lists its functions without calling that one.
        EXPECT_EQ(tests[0].text, "Loader test succeeded.\n\nModule: my_loader\nAvailable functions:\n"
                                 "  - helper, load_image, load_label_map");
        EXPECT_EQ(readFile(loaderScript("my_loader.py")), code.toUtf8());
        EXPECT_EQ(currentText(dialog.list_widget), "my_loader.load_image");

        clickAndWait(dialog, dialog.btn_assign_data);
        // Row 2 is load_label_map, after helper in row 0 and load_image in row 1.
        dialog.list_widget->setCurrentRow(2);
        clickAndWait(dialog, dialog.btn_assign_label);
        dialog.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        settings = dialog.get_loader_settings();
    }
    ASSERT_TRUE(settings);
    const auto image = settings->imageLoader()->callImageLoader("scan.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->dtype(), core::DType::UInt16);
    EXPECT_EQ(image->shapeText(), "(3, 4)");
    // arange counts from 0 row by row, so element {2, 3} of a 3 by 4 array is 2 * 4 + 3 = 11.
    EXPECT_EQ(image->value({2, 3}), 11.0);
    try {
        // The label loader raises here, and the Python exception arrives as a C++ PythonError.
        // Reaching the next line would mean that it had been lost.
        settings->labelLoader()->callLabelLoader("", QStringLiteral("Tessary"));
        FAIL() << "the label loader raised nothing";
    } catch (const host::python::PythonError& e) {
        EXPECT_STREQ(e.what(), "Implement load_label_map");  // Python's own text
    }
}

TEST_F(GastrelTest, EditingTheSelectedScriptOpensItsWholeText)
{
    // The retired function is not in the list, but it is still part of the file, so the editor
    // must show it; otherwise saving would drop it.
    const QByteArray script = "#deleted\ndef old(p):\n    pass\n\ndef load_data(p):\n    pass\n";
    const QString path = writeScript("mine.py", script);
    Gastrel dialog;
    waitForList(dialog);
    prompts.onDialog = [&](QDialog* shownDialog) {
        auto* editor = qobject_cast<tessary::CustomLoaderCodeEditorDialog*>(shownDialog);
        EXPECT_EQ(editor->file_path, path);
        EXPECT_EQ(editor->name_edit->text(), "mine");
        EXPECT_EQ(editor->_current_code(), QString::fromUtf8(script));
        // Rejecting closes the editor without saving, as this test is only about what the editor
        // shows when it opens.
        return int(QDialog::Rejected);
    };
    clickAndWait(dialog, dialog.btn_add_from_code);
    EXPECT_EQ(prompts.calls.back().kind, "dialog");
    EXPECT_EQ(prompts.calls.back().title, "Custom Data Loader Editor");
}

TEST_F(GastrelTest, PreferredFunctionAndSourceLookUps)
{
    writeScript("both.py", "def zz(p):\n    pass\n\ndef load_image(p):\n    pass\n\ndef load_data(p):\n    pass\n");
    writeScript("other.py", "def zz(p):\n    pass\n\ndef aa(p):\n    pass\n");
    Gastrel dialog;
    waitForList(dialog);
    EXPECT_EQ(dialog._preferred_data_function("both"), "load_data");
    // With neither load_data nor load_image present, the first function in the file is taken. The
    // sorted list would have put aa first.
    EXPECT_EQ(dialog._preferred_data_function("other"), "zz");  // import order, not sorted
    EXPECT_EQ(dialog._preferred_data_function("missing"), "");
    EXPECT_EQ(dialog._function_source("other", "aa"), "def aa(p):\n    pass\n");
    // A missing function gives a line that is itself a Python comment, so the preview still holds
    // valid Python text.
    EXPECT_EQ(dialog._function_source("both", "gone"), "# Function not found: both.gone\n");
}

TEST_F(GastrelTest, OnlyFilesEndingInLowerCasePyAreScripts)
{
    writeScript("good.py", "def f(p):\n    pass\n");
    // All retired: removed at opening, were it taken for a script.
    writeScript("UP.PY", "#deleted\ndef f(p):\n    pass\n");
    writeScript("mixed.Py", "def g(p):\n    pass\n");
    writeScript("notes.txt", "def h(p):\n    pass\n");
    Gastrel dialog;
    waitForList(dialog);
    EXPECT_EQ(itemTexts(dialog.list_widget), QStringList{"good.f"});
    EXPECT_TRUE(shown("Loader Error").empty());
    // The file is still there, so the clean-up of fully retired scripts goes by the same rule for
    // names as the list does.
    EXPECT_TRUE(QFileInfo::exists(loaderScript("UP.PY")));
}

// A shorter import time limit for one test.
struct ScopedImportTimeLimit {
    explicit ScopedImportTimeLimit(std::chrono::milliseconds limit) { host::python::setImportTimeLimit(limit); }
    // Runs at the end of the scope even when an ASSERT leaves the test early, so the short limit
    // cannot leak into other tests.
    ~ScopedImportTimeLimit() { host::python::setImportTimeLimit(saved); }
    // The default initialiser runs before the constructor body, so this holds the limit that was
    // in force before setImportTimeLimit replaced it.
    std::chrono::milliseconds saved = host::python::importTimeLimit();
};

TEST_F(GastrelTest, AScriptThatNeverFinishesImportingIsStoppedAndNamedWithTheBrokenOnes)
{
    writeScript("a_good.py", kTwoLoaders);
    writeScript("b_endless.py", "while True:\n    pass\n");
    writeScript("c_broken.py", "raise RuntimeError('boom at import')\n");
    // The loop catches every Exception, so a stop raised inside the script as an ordinary
    // exception would be swallowed and the script would run on. The import has to end all the
    // same.
    writeScript("d_stubborn.py", "while True:\n    try:\n        pass\n    except Exception:\n        pass\n");
    // NumPy's first import can take longer than the limit on a busy machine: import it before the
    // limit applies, so that only the faulty scripts can run over it.
    ASSERT_TRUE(host::load_functions(loaderScript("a_good.py")));
    const ScopedImportTimeLimit limit(std::chrono::milliseconds(500));

    Gastrel dialog;

    waitForList(dialog);
    // Both functions of the good script are offered although two other scripts had to be stopped:
    // a script that runs over the limit is left out by itself.
    EXPECT_EQ(itemTexts(dialog.list_widget), (QStringList{"a_good.load_image", "a_good.load_label_map"}));
    const auto messages = shown("Loader Error");
    ASSERT_EQ(messages.size(), 1u);
    const QString text = messages[0].text;
    EXPECT_TRUE(text.startsWith("These loader scripts in " + loaderDir() + " were skipped:\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("b_endless.py: the script did not finish importing")) << text.toStdString();
    EXPECT_TRUE(text.contains("c_broken.py: boom at import")) << text.toStdString();
    EXPECT_TRUE(text.contains("d_stubborn.py: the script did not finish importing")) << text.toStdString();

    // The chosen loader still runs once the dialog has given its settings.
    clickAndWait(dialog, dialog.btn_assign_data);
    const auto settings = dialog.get_loader_settings();
    ASSERT_TRUE(settings);
    // Calling Python once more shows that the interpreter is still usable after the two endless
    // scripts were stopped.
    EXPECT_TRUE(settings->imageLoader()->callImageLoader("scan.png"));
}

TEST_F(GastrelAddFromFile, OnlyPythonScriptsAreCopied)
{
    // Each script in this test would create this file as its first action, so its absence at the
    // end proves that none of them was imported.
    const QString ran = home.filePath("ran.txt");
    Gastrel dialog;
    waitForList(dialog);
    // Three ways to miss the rule: another ending, the right ending in capitals, and no ending at
    // all.
    for (const char* name : {"notes.txt", "UP.PY", "loader"}) {
        prompts.calls.clear();
        pick(outside(name, "open(r'" + ran.toUtf8() + "', 'w')\ndef f(p):\n    pass\n"));
        clickAndWait(dialog, dialog.btn_add_from_file);
        ASSERT_FALSE(prompts.calls.empty()) << name;
        const auto& last = prompts.calls.back();
        EXPECT_EQ(last.title, "Add Loader From File") << name;
        EXPECT_EQ(last.text, QString("'%1' is not a loader script: loader scripts are Python files whose names end "
                                     "in \".py\".").arg(name));
        EXPECT_FALSE(QFileInfo::exists(loaderScript(name))) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(ran));  // nothing was run
    EXPECT_EQ(dialog.list_widget->count(), 0);
}

TEST_F(GastrelTest, ThePreviewShowsTheFunctionBelowFormFeedsAndLineSeparators)
{
    // Line breaks to str.splitlines (form feed, NEL, U+2028), not to the parser.
    writeScript("paged.py", "# page one\x0c\n# a\xc2\x85 b\xe2\x80\xa8 c\n\x0c\ndef first(p):\n    return 1\n\n"
                            "def second(p):\n    return 2\n");
    Gastrel dialog;
    waitForList(dialog);
    ASSERT_EQ(itemTexts(dialog.list_widget), (QStringList{"paged.first", "paged.second"}));
    EXPECT_EQ(dialog.code_editor->toPlainText(), "def first(p):\n    return 1\n");
    dialog.list_widget->setCurrentRow(1);
    EXPECT_EQ(dialog.code_editor->toPlainText(), "def second(p):\n    return 2\n");
}

TEST_F(GastrelTest, AScriptOpenedInTheEditorAndSavedUnchangedKeepsEveryByte)
{
    // Each text holds something an editor widget tends to change: Qt's plain text turns no-break
    // spaces into blanks and Unicode separators into line feeds. The others cover Windows and old
    // Mac line ends, a byte order mark, control characters, a missing final newline, and line ends
    // mixed within one file.
    const std::vector<QByteArray> scripts = {
        "def f(p):\n    return 'a\xc2\xa0" "b'  # a no-break space\n",
        "# line\xe2\x80\xa8separator, paragraph\xe2\x80\xa9separator\ndef f(p):\n    pass\n",
        "def f(p):\r\n    pass\r\n",
        "def f(p):\r    pass\r",
        "\xef\xbb\xbf" "def f(p):\n    pass\n",
        "# page\x0c\n# tab\t and vertical tab\x0b\ndef f(p):\n    pass",
        "def f(p):\r\n    pass\n\n\r\n",
    };
    for (const QByteArray& script : scripts) {
        SCOPED_TRACE(script.toStdString());
        const QString path = writeScript("kept.py", script);
        Gastrel dialog;
        waitForList(dialog);
        prompts.onDialog = [&](QDialog* shownDialog) {
            auto* editor = qobject_cast<tessary::CustomLoaderCodeEditorDialog*>(shownDialog);
            EXPECT_EQ(editor->file_path, path);
            // OK is clicked without any edit, so every difference in the file afterwards would
            // come from loading and saving alone.
            clickAndWait(*editor, editor->btn_ok);
            return editor->result();
        };
        clickAndWait(dialog, dialog.btn_add_from_code);
        EXPECT_EQ(prompts.calls.back().kind, "dialog");  // saved without a question
        EXPECT_EQ(readFile(path), script);
    }

    // A line the user adds gets the script's own line break.
    const QString path = writeScript("kept.py", "def f(p):\r\n    pass\r\n");
    Gastrel dialog;
    waitForList(dialog);
    prompts.onDialog = [&](QDialog* shownDialog) {
        auto* editor = qobject_cast<tessary::CustomLoaderCodeEditorDialog*>(shownDialog);
        // A new cursor stands at the start of the document, so the added line comes before the
        // def.
        QTextCursor cursor(editor->editor->document());
        cursor.insertText("# added\n");
        clickAndWait(*editor, editor->btn_ok);
        return editor->result();
    };
    clickAndWait(dialog, dialog.btn_add_from_code);
    // The inserted text ended in a bare line feed, yet it is saved as \r\n like the script's other
    // lines, which themselves are unchanged.
    EXPECT_EQ(readFile(path), "# added\r\ndef f(p):\r\n    pass\r\n");
}

}  // namespace
