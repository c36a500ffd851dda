/*
 * Lets the user write one loader script, try it out and store it in the loader folder. The
 * constructor fills the editor from the given code or a template. Test and OK both go through
 * testThen, which has a temporary copy imported in the background and receives a success flag with
 * a message. OK then settles the file name, asks before replacing another script, writes the text
 * and accepts. The testing_ flag keeps a second test from starting while one is pending.
 */
#include "dialogs/DialogCustomLoader/morvath.h"

#include "dialogs/DialogCustomLoader/ScriptEditorText.h"

#include "core/Prompts.h"
#include "core/SlotGuard.h"
#include "host/python/LoaderFunctions.h"
#include "host/python/LoaderImport.h"
#include "host/python/PythonHighlighter.h"
#include "utils/ScriptFiles.h"
#include "utils/VariableNames.h"
#include "utils/deltrow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tessary {

namespace {
// Placeholder and first save name when no path is given, and the test module's name when the name
// field yields none.
const QString kDefaultName = QStringLiteral("custom_loader");
const QString kTestFailed = QStringLiteral("Loader test failed! Please check your code.");
}  // namespace

QFont loaderCodeFont()
{
    const bool hasConsolas = QFontDatabase::families().contains(QStringLiteral("Consolas"));
    return QFont(hasConsolas ? QStringLiteral("Consolas") : QStringLiteral("Courier New"), 10);
}

// For "C:\scripts\ct.v2.py" the result is "ct.v2", and "dir/./" gives "dir". ".py" and "name."
// come back whole, as their only dot is first or last. A text without a usable component gives an
// empty string.
QString pathStem(const QString& path)
{
    QString component;
    // The replacement works on a copy, so the caller's text keeps its backslashes. A trailing
    // slash yields an empty last part, which the loop below skips.
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (!it->isEmpty() && *it != QLatin1String(".")) {
            component = *it;
            break;
        }
    }
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < component.size() - 1) component.truncate(dot);
    return component;
}

CustomLoaderCodeEditorDialog::CustomLoaderCodeEditorDialog(QWidget* parent, std::optional<QString> initial_code,
                                                           std::optional<QString> file_path_)
    : QDialog(parent), file_path(std::move(file_path_))
{
    setWindowTitle(QStringLiteral("Custom Data Loader Editor"));
    setModal(true);
    resize(720, 520);
    // Empty initial code counts as none: the editor then opens with the template, not blank.
    const QString initial = initial_code && !initial_code->isEmpty()
                                ? *initial_code
                                : QString::fromUtf8(deltrow::DEFAULT_LOADER_TEMPLATE);
    // The member is passed because the parameter file_path_ was already moved from in the
    // initializer list.
    _setup_ui(initial, file_path);
}

void CustomLoaderCodeEditorDialog::_setup_ui(const QString& initial_code, const std::optional<QString>& path)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto* buttons = new QHBoxLayout;
    btn_test = new QPushButton(QStringLiteral("Test"), this);
    btn_ok = new QPushButton(QStringLiteral("OK"), this);
    btn_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(btn_test);
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Save name:"), this));
    name_edit = new QLineEdit(this);
    name_edit->setPlaceholderText(kDefaultName);
    name_edit->setText(path && !path->isEmpty() ? pathStem(*path) : kDefaultName);
    nameRow->addWidget(name_edit);
    layout->addLayout(nameRow);

    auto* hint = new QLabel(QStringLiteral("Change Save name if you want a different file name."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    editor = new QPlainTextEdit(this);
    setScriptText(editor, initial_code);
    editor->setFont(loaderCodeFont());
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(editor, 1);

    new host::PythonHighlighter(editor->document(), QStringLiteral("dark"));

    connect(btn_test, &QPushButton::clicked, this, &CustomLoaderCodeEditorDialog::on_test);
    connect(btn_ok, &QPushButton::clicked, this, &CustomLoaderCodeEditorDialog::on_ok);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CustomLoaderCodeEditorDialog::_current_code() const
{
    return scriptText(editor);
}

// Trims the field, drops folders and the extension, then sanitizes the rest: " sub/ct.py " reaches
// the sanitizer as "ct". A blank field gives an empty name, which testing replaces by the default
// and saving refuses.
QString CustomLoaderCodeEditorDialog::_normalized_base_name() const
{
    const QString text = name_edit->text().trimmed();
    if (text.isEmpty()) return {};
    return Utils::sanitize_variable_name(pathStem(text));
}

QString CustomLoaderCodeEditorDialog::_test_module_name() const
{
    const QString base = _normalized_base_name();
    return base.isEmpty() ? kDefaultName : base;
}

void CustomLoaderCodeEditorDialog::_test_code(const QString& code, std::function<void(TestOutcome)> done)
{
    // Early failures call done before this method returns, so a caller must have its own state in
    // place beforehand, as testThen does.
    if (code.trimmed().isEmpty()) return done({false, QStringLiteral("Loader code is empty.")});
    const QString moduleName = _test_module_name();
    // Removed with everything in it once the test has been answered, whatever the outcome.
    auto folder = std::make_shared<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("varnic_loader_test_XXXXXX")));
    if (!folder->isValid()) return done({false, kTestFailed});
    const QString script = folder->filePath(moduleName + QStringLiteral(".py"));
    QFile file(script);
    // The flush pushes buffered text out, so that a write error shows up here and not as a
    // misleading import result.
    if (!file.open(QIODevice::WriteOnly) || file.write(code.toUtf8()) < 0 || !file.flush()) return done({false, kTestFailed});
    file.close();

    // The callback shares ownership of the folder. Without that share the directory would be
    // removed when this method returns, while the import may still be reading it.
    host::importInBackground(script, this, [folder, moduleName, done = std::move(done)](host::LoaderImport imported) {
        folder->remove();
        const std::optional<host::LoadedFunctions>& loaded = imported.functions;
        if (imported.error) return done({false, kTestFailed});
        if (!loaded || loaded->empty())
            return done({false, QStringLiteral("No loader functions were found. Define at least one function.")});
        QStringList lines{QStringLiteral("Loader test succeeded."), QString(), QStringLiteral("Module: ") + moduleName,
                          QStringLiteral("Available functions:")};
        QStringList names;
        if (const host::LoadedModule* module = loaded->module(moduleName)) names = module->functionNames();
        // When the lookup by name brings no functions but exactly one module was loaded, that
        // module is reported instead, and the third line is rewritten to carry its name.
        if (names.isEmpty() && loaded->modules.size() == 1) {
            lines[2] = QStringLiteral("Module: ") + loaded->modules.front().name;
            names = loaded->modules.front().functionNames();
        }
        names.sort(Qt::CaseSensitive);
        lines << (names.isEmpty() ? QStringLiteral("  - (none)") : QStringLiteral("  - ") + names.join(QStringLiteral(", ")));
        done({true, lines.join(QLatin1Char('\n'))});
    });
}

void CustomLoaderCodeEditorDialog::testThen(std::function<void(const TestOutcome&)> then)
{
    // Set before the test starts, because blank code is answered within the call below and the
    // callback then clears the flag at once.
    testing_ = true;
    for (QPushButton* button : {btn_test, btn_ok}) button->setEnabled(false);
    _test_code(_current_code(), [this, then = std::move(then)](const TestOutcome& outcome) {
        testing_ = false;
        for (QPushButton* button : {btn_test, btn_ok}) button->setEnabled(true);
        // The flag and buttons are restored before the follow-up runs, and testFinished comes
        // after it: on a successful OK, saved_path is already set when the signal goes out.
        core::guarded("CustomLoaderCodeEditorDialog::testThen", [&] { then(outcome); });
        Q_EMIT testFinished();
    });
}

void CustomLoaderCodeEditorDialog::on_test()
{
    if (testing_) return;
    testThen([this](const TestOutcome& outcome) {
        const auto& [ok, message] = outcome;
        if (ok) core::informationBox(this, QStringLiteral("Test Loader"), message);
        else core::warningBox(this, QStringLiteral("Test Loader"), message);
    });
}

// The checks come before the lasting step: name, validity and overwrite question must all pass
// before the script is written.
std::optional<QString> CustomLoaderCodeEditorDialog::_resolve_save_path(const QString& code)
{
    const QString base = _normalized_base_name();
    if (base.isEmpty()) {
        core::warningBox(this, QStringLiteral("Save Name Required"), QStringLiteral("Enter a loader base name."));
        return std::nullopt;
    }
    // "default" names the built-in reader: a script of that name could never be chosen as a loader.
    if (!host::isValidLoaderModuleName(base)) {
        core::warningBox(this, QStringLiteral("Save Name Required"),
                         QStringLiteral("'%1' cannot name a loader. Enter another loader base name.").arg(base));
        return std::nullopt;
    }
    const QString fileName = base + QStringLiteral(".py");
    try {
        const QString target = QDir(deltrow::get_custom_data_loader_dir()).filePath(fileName);
        // Compares files, not names: a script saved over itself is replaced without asking, while
        // one opened from another folder still raises the question if its name is taken here.
        const bool editingTarget = file_path && scriptfiles::isSameFile(*file_path, target);
        if (QFileInfo(target).isFile() && !editingTarget) {
            const QString question = QStringLiteral("A loader named '") + fileName +
                                     QStringLiteral("' already exists.\n\nOverwrite it?");
            if (!core::askYesNo(this, QStringLiteral("Overwrite Loader"), question)) return std::nullopt;
        }
        scriptfiles::writeText(target, code.toUtf8());
        return target;
    } catch (const std::exception& e) {
        core::errorBox(this, QStringLiteral("Save Failed"),
                       QStringLiteral("Could not save loader file:\n") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void CustomLoaderCodeEditorDialog::on_ok()
{
    if (testing_) return;
    // Taken once, so the text that is saved is the text that was tested, even if the user types
    // during the import. The save name is read only after the test.
    const QString code = _current_code();
    testThen([this, code](const TestOutcome& outcome) {
        const auto& [ok, message] = outcome;
        // A failed test does not rule out saving: its message becomes part of the question, and No
        // leaves the dialog open with the text intact.
        if (!ok && !core::askYesNo(this, QStringLiteral("Save Loader"), message + QStringLiteral("\n\nSave this loader anyway?")))
            return;
        const auto path = _resolve_save_path(code);
        if (!path) return;
        // Set before accept, which ends the modal run: the caller may read the path as soon as
        // that returns.
        saved_path = *path;
        accept();
    });
}

}  // namespace tessary
