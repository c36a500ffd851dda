/*
 * Lets the user pick an image loader and a label-map loader from the functions of a script. A
 * change of the path field starts path_timer when the text names a script; the timeout, or
 * flushPendingImport, runs importPath, which stores the result in loaded_functions and refills
 * both module lists. A change of module then runs onModuleChanged, which fills that row's function
 * list from loaded_functions. get_loader_settings reads the path and the four current texts back
 * out.
 */
#include "utils/Sarvell/Nestral.h"

#include "utils/Sarvell/Sarvell.h"

#include "core/Prompts.h"
#include "core/SlotGuard.h"
#include "graphics/GraphicsOptions.h"

#include <QFileInfo>
#include <QTimer>

#include <mutex>
#include <tuple>

namespace tessary {

namespace {
// This text is the first entry of both module lists, the value onModuleChanged compares with, and
// the module name returned for a row left alone.
const QString kDefault = QStringLiteral("default");

// Only an existing regular file whose name ends in ".py" is ever imported.
bool isLoaderScript(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && host::isLoaderScriptFileName(info.fileName());
}
}  // namespace

void loadNestralModule()
{
    static std::once_flag once;
    std::call_once(once, [] { graphics::setBackgroundOption(QColor(0x15, 0x15, 0x15, 0x3c)); });
}

Nestral::Nestral(QWidget* parentWindow_, std::optional<LoaderSettings> data_loader_settings_)
    : QDialog(parentWindow_), parentWindow(parentWindow_), data_loader_settings(data_loader_settings_)
{
    loadNestralModule();
    // Connects the signals, so it has to run before the fields are filled: setText below relies on
    // on_text_changed to start the timer.
    setupUI();

    loaded_functions = data_loader_settings_ ? data_loader_settings_->loaded_functions : nullptr;
    // Without settings, or with a record that holds no functions, both rows offer the host readers
    // only: a row must never come out with no module at all.
    if (!loaded_functions) {
        ui->lineEdit_path->setText(QString());
        fillModuleLists(QStringList());
        return;
    }
    // The record's own import result gives the modules: the newer dialog records its loader folder
    // as the path, and only a named script is imported (again) here, replacing them when it succeeds.
    fillModuleLists(loaded_functions->moduleNames());
    ui->lineEdit_path->setText(data_loader_settings_->path);
    // Does the import now instead of after the pause, so that the lists are final before the
    // recorded choices are selected. With a folder as path the timer is not running and the
    // recorded modules stay.
    flushPendingImport();
    // Module before function in both rows, because a change of module refills the function list
    // and would discard a function selected earlier.
    ui->comboBox_oct_module->setCurrentText(data_loader_settings_->data_loader.module);
    ui->comboBox_oct_func->setCurrentText(data_loader_settings_->data_loader.function);
    ui->comboBox_label_module->setCurrentText(data_loader_settings_->label_loader.module);
    ui->comboBox_label_func->setCurrentText(data_loader_settings_->label_loader.function);
}

// Refilling changes the current index and so runs onModuleChanged; loaded_functions must already
// hold the result that these modules come from.
void Nestral::fillModuleLists(const QStringList& modules)
{
    for (QComboBox* list : {ui->comboBox_oct_module, ui->comboBox_label_module}) {
        list->clear();
        list->addItem(kDefault);
        list->addItems(modules);
        list->setCurrentIndex(0);
    }
}

// Defined here because the unique_ptr needs the complete Ui_Sarvell to delete it, and the header
// only declares that class.
Nestral::~Nestral() = default;

void Nestral::setupUI()
{
    ui = std::make_unique<Ui_Sarvell>();
    ui->setupUi(this);

    path_timer = new QTimer(this);
    path_timer->setSingleShot(true);
    path_timer->setInterval(kTypingPauseMs);
    connect(path_timer, &QTimer::timeout, this, [this] { importPath(ui->lineEdit_path->text()); });

    connect(ui->lineEdit_path, &QLineEdit::textChanged, this, &Nestral::on_text_changed);
    connect(ui->pushButton_select_file, &QPushButton::clicked, this, &Nestral::on_browse_file);
    connect(ui->pushButton_select_folder, &QPushButton::clicked, this, &Nestral::on_browse_folder);
    connect(ui->comboBox_oct_module, &QComboBox::currentIndexChanged, this, &Nestral::on_oct_module_changed);
    ui->comboBox_oct_func->hide();
    ui->label_5->hide();
    connect(ui->comboBox_label_module, &QComboBox::currentIndexChanged, this, &Nestral::on_label_module_changed);
    ui->comboBox_label_func->hide();
    ui->label_6->hide();

    // Equal minimum and maximum sizes keep the dialog at the size it has after setupUi.
    setMinimumSize(size());
    setMaximumSize(size());
}

void Nestral::reportError(const QString& message)
{
    core::warningBox(this, QStringLiteral("Load Data Settings"), message);
}

void Nestral::on_oct_module_changed(int)
{
    onModuleChanged(ui->comboBox_oct_module, ui->comboBox_oct_func, ui->label_5);
}

void Nestral::on_label_module_changed(int)
{
    onModuleChanged(ui->comboBox_label_module, ui->comboBox_label_func, ui->label_6);
}

void Nestral::onModuleChanged(QComboBox* moduleList, QComboBox* functionList, QLabel* dot)
{
    core::guarded("Nestral::on_module_changed", [&] {
        const QString module = moduleList->currentText();
        if (module == kDefault) {
            // Emptied as well as hidden, since get_loader_settings reads the current function text
            // whether or not the list is visible.
            functionList->clear();
            functionList->hide();
            dot->hide();
            return;
        }
        functionList->show();
        dot->show();
        if (!loaded_functions) {
            auto imported = host::load_functions(ui->lineEdit_path->text());
            if (imported) loaded_functions = std::make_shared<const host::LoadedFunctions>(std::move(*imported));
        }
        if (const host::LoadedModule* found = loaded_functions ? loaded_functions->module(module) : nullptr) {
            functionList->clear();
            functionList->addItems(found->functionNames());
            functionList->setCurrentIndex(0);
        }
    }, [this](const QString& message) { reportError(message); });
}

void Nestral::on_text_changed(const QString& text)
{
    if (!isLoaderScript(text)) {
        // Cancels an import still waiting for an earlier text, for example when "a.py" is typed on
        // to "a.pyx".
        path_timer->stop();
        return;
    }
    // Starting a running timer restarts its interval: edits at 0 and 300 ms that both name scripts
    // lead to one import, at about 700 ms.
    path_timer->start();
}

void Nestral::flushPendingImport()
{
    if (!path_timer->isActive()) return;
    // Stopped first, so that the timeout does not import the same path a second time.
    path_timer->stop();
    importPath(ui->lineEdit_path->text());
}

void Nestral::importPath(const QString& path)
{
    core::guarded("Nestral::importPath", [&] {
        // Checked again because the file may have been removed or replaced during the pause.
        if (!isLoaderScript(path)) return;
        auto imported = host::load_functions(path);
        loaded_functions = imported ? std::make_shared<const host::LoadedFunctions>(std::move(*imported)) : nullptr;
        // When the import yields nothing, both rows go back to "default" alone.
        fillModuleLists(loaded_functions ? loaded_functions->moduleNames() : QStringList());
    }, [this](const QString& message) { reportError(message); });
}

void Nestral::on_browse_file()
{
    core::guarded("Nestral::on_browse_file", [this] {
        const QString file = core::prompts().openFileName(this, QStringLiteral("Select file"), QString(),
                                                          QStringLiteral("Python (*.py);;All Files (*)"));
        if (file.isEmpty()) return;
        // Picking the path that is already in the field changes no text, so textChanged is not
        // emitted and no new import is started.
        ui->lineEdit_path->setText(file);
        if (!isLoaderScript(file) && QFileInfo(file).isFile()) {
            reportError(host::notALoaderScriptMessage(QFileInfo(file).fileName()));
            return;
        }
        flushPendingImport();
    });
}

void Nestral::on_browse_folder()
{
    core::guarded("Nestral::on_browse_folder", [this] {
        const QString folder = core::prompts().existingDirectory(this, QStringLiteral("Select Folder"), QString());
        // A folder is not a regular file, so this records the path without importing, and the
        // module lists keep their entries.
        if (!folder.isEmpty()) ui->lineEdit_path->setText(folder);
    });
}

std::optional<QString> Nestral::get_selected_path() const
{
    const QString text = ui->lineEdit_path->text();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<LoaderSettings> Nestral::get_loader_settings()
{
    const QString path = ui->lineEdit_path->text();
    if (path.isEmpty()) {
        core::warningBox(this, QStringLiteral("Warning"), QStringLiteral("No loader selected. Default loader will be used."));
        return std::nullopt;
    }
    LoaderSettings settings;
    settings.path = path;
    // Shared, not copied: a later import replaces the dialog's pointer and leaves the functions in
    // these settings alive. May be null.
    settings.loaded_functions = loaded_functions;
    // A row left on "default" gives the module "default" and an empty function name.
    settings.data_loader = {ui->comboBox_oct_module->currentText(), ui->comboBox_oct_func->currentText()};
    settings.label_loader = {ui->comboBox_label_module->currentText(), ui->comboBox_label_func->currentText()};
    return settings;
}

}  // namespace tessary
