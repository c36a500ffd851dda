/*
 * Drives the loader-script editor dialog through its buttons and fields, from the text it opens
 * with, through testing a script, to saving it in the loader folder. A test started by a click or
 * by a direct call is answered later through the event loop, so the helpers serve events before a
 * result is checked. The boxes shown are recorded in the fixture's prompts.calls, and replies are
 * queued in prompts.answers before the click that needs them. Besides the boxes, the cases check
 * the files on disk, since a refused save must leave the folder as it was.
 */
#include "GastrelTestHome.h"

#include "dialogs/DialogCustomLoader/morvath.h"
#include "utils/VariableNames.h"
#include "utils/deltrow.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>

using tessary::CustomLoaderCodeEditorDialog;

namespace {

class MorvathTest : public loadertest::LoaderHome {
protected:
    // Queue the reply before the click that brings up the question. Cases that expect No queue
    // nothing.
    void answer(QMessageBox::StandardButton button) { prompts.answers.push_back(int(button)); }
    // Clicks Test or OK and serves events until the test it starts has been answered.
    static void clickAndWait(CustomLoaderCodeEditorDialog& dialog, QPushButton* button)
    {
        button->click();
        // This waits on the dialog's own state, so a click that is refused without starting a test
        // leaves nothing to wait for.
        EXPECT_TRUE(testsupport::serveEventsUntil([&] { return !dialog.testing(); }));
    }
    // Turns the callback of _test_code into a return value. The optional stays empty until the
    // callback runs, and if it never does, the caller gets a failed outcome reading "no answer"
    // instead of reading an empty optional.
    static CustomLoaderCodeEditorDialog::TestOutcome testNow(CustomLoaderCodeEditorDialog& dialog, const QString& code)
    {
        std::optional<CustomLoaderCodeEditorDialog::TestOutcome> outcome;
        dialog._test_code(code, [&](const CustomLoaderCodeEditorDialog::TestOutcome& o) { outcome = o; });
        EXPECT_TRUE(testsupport::serveEventsUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(CustomLoaderCodeEditorDialog::TestOutcome{false, "no answer"});
    }
    // Folders that a test left behind in the temporary-files folder.
    QStringList leftoverTestFolders() const
    {
        // The pattern must match the names the test run gives its folders. Otherwise the list is
        // empty whatever was left behind, and the checks on it prove nothing.
        return QDir(home.filePath("tmp")).entryList({"varnic_loader_test_*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

TEST_F(MorvathTest, OpensWithTheTemplateOrTheGivenScript)
{
    CustomLoaderCodeEditorDialog fresh;
    EXPECT_EQ(fresh.windowTitle(), "Custom Data Loader Editor");
    EXPECT_EQ(fresh._current_code(), QString::fromUtf8(tessary::deltrow::DEFAULT_LOADER_TEMPLATE));
    EXPECT_EQ(fresh.name_edit->text(), "custom_loader");
    EXPECT_EQ(fresh.editor->lineWrapMode(), QPlainTextEdit::NoWrap);

    // Empty code counts as no script, so the template appears, yet the path still supplies the
    // name: "/some/where/my_loader.py" gives "my_loader".
    CustomLoaderCodeEditorDialog emptyCode(nullptr, QString(), QStringLiteral("/some/where/my_loader.py"));
    EXPECT_EQ(emptyCode._current_code(), QString::fromUtf8(tessary::deltrow::DEFAULT_LOADER_TEMPLATE));
    EXPECT_EQ(emptyCode.name_edit->text(), "my_loader");
}

TEST(MorvathNames, StemsAndSanitisedNames)
{
    struct Stem { QString path, stem; };
    // Both kinds of slash separate folders, and trailing slashes and "." parts are ignored, so
    // "a/./" gives "a". Only the last suffix goes: "x.tar.gz" keeps "x.tar". A dot that begins or
    // ends the name starts no suffix.
    for (const auto& c : std::vector<Stem>{{"a/b/my_loader.py", "my_loader"},
                                           {"a/b/my_loader.py/", "my_loader"},
                                           {"a\\b\\x.tar.gz", "x.tar"},
                                           {"dir/.py", ".py"},
                                           {"name.", "name."},
                                           {"plain", "plain"},
                                           {"a/./", "a"}})
        EXPECT_EQ(tessary::pathStem(c.path), c.stem) << c.path.toStdString();

    struct Name { QString text, name; };
    // Outer blanks are trimmed before the other unusable characters become underscores, so " my
    // loader-2 " gives "my_loader_2" without underscores at its ends. A leading digit gets a
    // prefix and a Python keyword a suffix. "..." gives an empty name, which the dialog refuses on
    // saving.
    for (const auto& c : std::vector<Name>{{"my_loader", "my_loader"},
                                           {" my loader-2 ", "my_loader_2"},
                                           {"x.tar", "x_tar"},
                                           {"3d", "_3d"},
                                           {"class", "class_"},
                                           {"...", ""},
                                           {"", ""}})
        EXPECT_EQ(tessary::Utils::sanitize_variable_name(c.text), c.name) << c.text.toStdString();
}

TEST_F(MorvathTest, TestResults)
{
    struct Case { const char* name; QString code; bool ok; QString message; };
    // A syntax error and an exception at import give the same general message. In the passing case
    // the functions are listed in sorted order, capitals first, not in the order the script
    // defines them.
    const std::vector<Case> cases = {
        {"blank", " \n\t\n", false, "Loader code is empty."},
        {"import fails", "def f(:\n", false, "Loader test failed! Please check your code."},
        {"top level raises", "raise ImportError('no such package')\n", false,
         "Loader test failed! Please check your code."},
        {"no functions", "x = 1\n", false, "No loader functions were found. Define at least one function."},
        {"two functions", "def load_label_map(p, app_name='x'):\n    pass\n\ndef load_image(p):\n    pass\n\n"
                          "def Zeta(p):\n    pass\n",
         true, "Loader test succeeded.\n\nModule: custom_loader\nAvailable functions:\n  - Zeta, load_image, load_label_map"},
    };
    // One dialog runs all the cases in turn, so a failed test must leave it able to run the next.
    CustomLoaderCodeEditorDialog dialog;
    dialog.name_edit->setText("   ");  // a blank name still tests, as custom_loader
    for (const Case& c : cases) {
        const auto [ok, message] = testNow(dialog, c.code);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        // Checked after each case because a failed import has to clean up its folder just as a
        // passing test does.
        EXPECT_TRUE(leftoverTestFolders().isEmpty()) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(loaderDir()));  // testing writes nothing into the loader folder
}

TEST_F(MorvathTest, TestButtonShowsTheResult)
{
    CustomLoaderCodeEditorDialog dialog;
    clickAndWait(dialog, dialog.btn_test);  // the template defines two functions
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].title, "Test Loader");
    EXPECT_EQ(prompts.calls[0].icon, QMessageBox::Information);
    dialog.editor->setPlainText("x = 1\n");
    clickAndWait(dialog, dialog.btn_test);
    // The calls are not cleared between the clicks, so the second box is at index 1. It is a
    // warning because the script defines no function.
    EXPECT_EQ(prompts.calls[1].icon, QMessageBox::Warning);
}

TEST_F(MorvathTest, SavesUnderTheSanitisedNameInTheLoaderFolder)
{
    CustomLoaderCodeEditorDialog dialog;
    // The folders and the suffix are dropped before sanitising: "sub/dir/my loader.py" becomes "my
    // loader", then "my_loader", and no subfolder is used.
    dialog.name_edit->setText("sub/dir/my loader.py");
    dialog.editor->setPlainText("def f(p):\n    return None\n");
    clickAndWait(dialog, dialog.btn_ok);  // a passing test shows nothing
    EXPECT_TRUE(prompts.calls.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.saved_path, loaderScript("my_loader.py"));
    EXPECT_EQ(readFile(loaderScript("my_loader.py")), "def f(p):\n    return None\n");
}

TEST_F(MorvathTest, RefusedSavesKeepTheDialogOpen)
{
    // This script must exist beforehand for the last case to reach the overwrite question.
    writeScript("other.py", "def kept(p):\n    pass\n");
    struct Case { const char* name; QString saveName; QString title; QString text; };
    const std::vector<Case> cases = {
        {"blank", "  ", "Save Name Required", "Enter a loader base name."},
        {"sanitised to nothing", "...", "Save Name Required", "Enter a loader base name."},
        {"the built-in reader's name", "default", "Save Name Required",
         "'default' cannot name a loader. Enter another loader base name."},
        {"another script, answered No", "other", "Overwrite Loader",
         "A loader named 'other.py' already exists.\n\nOverwrite it?"},
    };
    for (const Case& c : cases) {
        prompts.calls.clear();
        CustomLoaderCodeEditorDialog dialog;
        dialog.name_edit->setText(c.saveName);
        // The code passes its test, so the single box expected below can only come from the name.
        dialog.editor->setPlainText("def f(p):\n    pass\n");
        clickAndWait(dialog, dialog.btn_ok);
        ASSERT_EQ(prompts.calls.size(), 1u) << c.name;
        EXPECT_EQ(prompts.calls[0].title, c.title) << c.name;
        EXPECT_EQ(prompts.calls[0].text, c.text) << c.name;
        EXPECT_FALSE(dialog.saved_path) << c.name;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.name;
    }
    EXPECT_EQ(readFile(loaderScript("other.py")), "def kept(p):\n    pass\n");
    // The listing shows that no refused name, "default" included, left a file behind.
    EXPECT_EQ(QDir(loaderDir()).entryList(QDir::Files), QStringList{"other.py"});
}

TEST_F(MorvathTest, TheEditedScriptIsReplacedWithoutAQuestionEvenThroughAHardLink)
{
    const QString script = writeScript("mine.py", "def old(p):\n    pass\n");
    const QString link = home.filePath("elsewhere/mine.py");
    QDir().mkpath(home.filePath("elsewhere"));
    // The script now has two paths to one file. Comparing path text would take the link for a
    // different script and ask about overwriting, so the dialog has to recognise the file itself.
    std::filesystem::create_hard_link(script.toStdString(), link.toStdString());

    // Through the link first: the atomic save replaces the script by a new file, which ends the link.
    for (const QString& editedPath : {link, script}) {
        CustomLoaderCodeEditorDialog dialog(nullptr, QStringLiteral("def new(p):\n    pass\n"), editedPath);
        clickAndWait(dialog, dialog.btn_ok);
        EXPECT_TRUE(prompts.calls.empty()) << editedPath.toStdString();
        // Even when opened through the link, the save goes to the loader folder and not to the
        // path that was edited.
        EXPECT_EQ(dialog.saved_path, script);
    }
    EXPECT_EQ(readFile(script), "def new(p):\n    pass\n");
}

TEST_F(MorvathTest, AFailedTestAsksBeforeSaving)
{
    CustomLoaderCodeEditorDialog dialog;
    dialog.editor->setPlainText("  \n");
    clickAndWait(dialog, dialog.btn_ok);  // answered No
    ASSERT_EQ(prompts.calls.size(), 1u);
    EXPECT_EQ(prompts.calls[0].title, "Save Loader");
    EXPECT_EQ(prompts.calls[0].text, "Loader code is empty.\n\nSave this loader anyway?");
    EXPECT_FALSE(QFileInfo::exists(loaderScript("custom_loader.py")));

    answer(QMessageBox::Yes);
    // The same dialog is clicked again, which shows that answering No leaves it open and usable.
    clickAndWait(dialog, dialog.btn_ok);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(readFile(loaderScript("custom_loader.py")), "  \n");  // saved unchanged
    EXPECT_TRUE(leftoverTestFolders().isEmpty());
}

TEST_F(MorvathTest, AFailedWriteShowsSaveFailed)
{
    struct Case { const char* name; std::function<void()> arrange; };
    // The order matters: the second case removes the loader folder along with the folder the first
    // case put at the target, then puts a file in its place so that the folder cannot be created.
    const std::vector<Case> cases = {
        {"a folder stands at the target", [&] { QDir().mkpath(loaderScript("custom_loader.py")); }},
        {"the loader folder cannot be made",
         [&] {
             QDir(loaderDir()).removeRecursively();
             writeFile(loaderDir(), "a file in the way");
         }},
    };
    for (const Case& c : cases) {
        c.arrange();
        prompts.calls.clear();
        CustomLoaderCodeEditorDialog dialog;
        // The untouched template passes its test, so no "save anyway" question comes first and the
        // one box is the write failure.
        clickAndWait(dialog, dialog.btn_ok);
        ASSERT_EQ(prompts.calls.size(), 1u) << c.name;
        EXPECT_EQ(prompts.calls[0].title, "Save Failed") << c.name;
        EXPECT_EQ(prompts.calls[0].icon, QMessageBox::Critical) << c.name;
        EXPECT_TRUE(prompts.calls[0].text.startsWith("Could not save loader file:\n")) << c.name;
        EXPECT_FALSE(dialog.saved_path) << c.name;
    }
}

}  // namespace
