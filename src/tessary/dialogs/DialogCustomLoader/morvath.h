#pragma once
// The loader code editor: the user writes or edits one loader script, tests it through the importer
// and saves it into the loader folder. After an accepted run `saved_path` holds the written script.
// A test imports the script off the GUI thread (its top level runs, up to the import time limit):
// Test and OK wait for it with their buttons disabled, and the window keeps answering.

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tessary {

class CustomLoaderCodeEditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit CustomLoaderCodeEditorDialog(QWidget* parent = nullptr,
                                          std::optional<QString> initial_code = std::nullopt,
                                          std::optional<QString> file_path = std::nullopt);

    std::optional<QString> file_path;   // the script being edited; exempt from the overwrite question
    std::optional<QString> saved_path;  // the written script, after a successful OK

    QLineEdit* name_edit = nullptr;
    QPlainTextEdit* editor = nullptr;
    QPushButton* btn_test = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

    QString _current_code() const;
    QString _normalized_base_name() const;
    QString _test_module_name() const;
    // (success, message).
    using TestOutcome = std::pair<bool, QString>;
    // Tests `code` as a copy named after the test module, in a temporary folder, and hands the
    // outcome to `done` when it is known (at once for blank code). Every failure of the test is a
    // failed outcome; nothing is thrown.
    void _test_code(const QString& code, std::function<void(TestOutcome)> done);
    // A test started by Test or OK has not come back yet.
    bool testing() const { return testing_; }
    // The written script's path, or none when the name is missing, an overwrite was refused or the
    // write failed (each reported in a message box).
    std::optional<QString> _resolve_save_path(const QString& code);

Q_SIGNALS:
    // The test that Test or OK started has been answered.
    void testFinished();

public Q_SLOTS:
    void on_test();
    void on_ok();

private:
    void _setup_ui(const QString& initial_code, const std::optional<QString>& file_path);
    // Tests the editor's code, the buttons disabled meanwhile, then runs `then` with the outcome.
    void testThen(std::function<void(const TestOutcome&)> then);
    bool testing_ = false;
};

// The stem of a path text: its last component other than "" and ".", with "/" and "\" both
// separating, without its last extension (a dot that is neither first nor last in the component).
QString pathStem(const QString& path);

}  // namespace tessary

#include <QFont>

namespace tessary {
// The monospaced font of the loader-script views: Consolas at 10 points, or Courier New where the
// system has no Consolas.
QFont loaderCodeFont();
}  // namespace tessary
