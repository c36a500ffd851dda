/*
 * Lets the user choose one Python loader function for the image and one for the label map from the
 * scripts in the loader folder, and edit, add or retire such scripts. A refresh drives the list:
 * it cleans the folder, imports the scripts in the background, drops the functions marked deleted,
 * rebuilds the rows and then runs the caller's follow-up step. Actions that change a script end in
 * a new refresh instead of patching the list. The two read-only line edits hold the choices as
 * "module.function" text, where empty means the default, and get_loader_settings parses them back.
 * loaded_functions, the latest import, feeds the list, the source view and the returned settings.
 */
#include "dialogs/DialogCustomLoader/gastrel.h"

#include "dialogs/DialogCustomLoader/morvath.h"
#include "core/Prompts.h"
#include "core/SlotGuard.h"
#include "host/python/LoaderImport.h"
#include "host/python/PythonHighlighter.h"
#include "utils/ScriptFiles.h"
#include "utils/deltrow.h"
#include "utils/ulvenor.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tessary {

namespace {

// Module name that stands for the default loader. It is also the placeholder of the two line
// edits, so an empty edit reads as "default", and _parse_loader_line treats both alike.
const QString kDefault = QStringLiteral("default");
const QString kSettingsTitle = QStringLiteral("Load Data Settings");
const QString kSelectFirst = QStringLiteral("Select a loader function in the list first.");

// Deletion marks are looked up under this path and each list row stores it, so both must be built
// the same way: folder "/x" and module "vol" give "/x/vol.py".
QString scriptPath(const QString& folder, const QString& module)
{
    return QDir(folder).filePath(module + QStringLiteral(".py"));
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Throws when the file cannot be opened or decoded. The call comes from _function_source, which
// the selection handler runs under core::guarded, so the message ends in a warning box.
QString readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() returns a lazy object, and the assignment to a QString is what runs the decoding.
    // hasError() therefore has a meaning only after this line.
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError()) throw std::runtime_error(path.toStdString() + " is not valid UTF-8 text");
    return text;
}

// Compares code units, not the user's locale, so the order is the same on each machine and
// capitals come first: "Zoom" sorts before "axial".
QStringList sortedByCharacterCode(QStringList names)
{
    names.sort(Qt::CaseSensitive);
    return names;
}

}  // namespace

Gastrel::Gastrel(QWidget* parentWindow_, std::optional<LoaderSettings> data_loader_settings_)
    : QDialog(parentWindow_), parentWindow(parentWindow_), data_loader_settings(data_loader_settings_)
{
    // The widgets must exist first, because restoring the settings writes to the line edits and
    // starts a refresh that disables the buttons and the list.
    setupUI();
    _restore_saved_settings(data_loader_settings_);
}

void Gastrel::setupUI()
{
    setWindowTitle(kSettingsTitle);
    setModal(true);
    resize(760, 580);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* group = new QGroupBox(QString(), this);
    outer->addWidget(group, 1);

    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(7, 7, 7, 7);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    auto* left_host = new QWidget(group);
    auto* left_column = new QVBoxLayout(left_host);
    left_column->setSpacing(6);
    list_widget = new QListWidget(left_host);
    list_widget->setMinimumWidth(190);
    list_widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    list_widget->setContextMenuPolicy(Qt::CustomContextMenu);
    left_column->addWidget(list_widget, 1);
    auto* list_buttons = new QHBoxLayout;
    btn_remove = new QPushButton(QStringLiteral("Remove"), left_host);
    btn_add_from_file = new QPushButton(QStringLiteral("Add from file"), left_host);
    btn_add_from_code = new QPushButton(QStringLiteral("Add from code"), left_host);
    list_buttons->addWidget(btn_remove);
    list_buttons->addWidget(btn_add_from_file);
    list_buttons->addWidget(btn_add_from_code);
    left_column->addLayout(list_buttons);

    // Builds one row of assign button, line edit and clear button. The three pointers are
    // reference parameters, so the call stores the new widgets in the dialog's members, which the
    // connect calls below rely on.
    auto makeRow = [group](const QString& assignText, QPushButton*& assign, QLineEdit*& edit, QPushButton*& clear) {
        auto* host = new QWidget(group);
        auto* row = new QHBoxLayout(host);
        assign = new QPushButton(assignText, host);
        assign->setMinimumWidth(96);
        edit = new QLineEdit(host);
        // Typing is blocked so that the text keeps the "module.function" form that
        // _parse_loader_line splits.
        edit->setReadOnly(true);
        edit->setPlaceholderText(kDefault);
        clear = new QPushButton(QStringLiteral("Clear"), host);
        clear->setFixedWidth(52);
        row->addWidget(assign);
        row->addWidget(edit, 1);
        row->addWidget(clear);
        return host;
    };
    QWidget* data_host = makeRow(QStringLiteral("Image >>"), btn_assign_data, line_edit_data, btn_clear_data);
    QWidget* label_host = makeRow(QStringLiteral("Label Map >>"), btn_assign_label, line_edit_label, btn_clear_label);

    code_editor = new QPlainTextEdit(group);
    code_editor->setReadOnly(true);
    code_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    code_editor->setMinimumHeight(120);
    code_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    code_editor->setFont(loaderCodeFont());
    new host::PythonHighlighter(code_editor->document(), QStringLiteral("dark"));

    ui.buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, group);

    // The list column spans rows 0 to 2, beside the two assignment rows and the code view. Row 2
    // alone has a stretch factor, so extra height goes to the code view and the list grows along
    // with it.
    grid->addWidget(left_host, 0, 0, 3, 1);
    grid->addWidget(data_host, 0, 1, 1, 2);
    grid->addWidget(label_host, 1, 1, 1, 2);
    grid->addWidget(code_editor, 2, 1, 1, 2);
    grid->addWidget(ui.buttonBox, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(0, 0);
    grid->setRowStretch(1, 0);
    grid->setRowStretch(2, 1);

    // This covers clicks, keys and _select_list_entry. rebuildList blocks the signal and calls the
    // handler itself.
    connect(list_widget, &QListWidget::currentItemChanged, this, &Gastrel::_on_list_selection_changed);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btn_remove, &QPushButton::clicked, this, &Gastrel::_delete_selected_function);
    connect(btn_add_from_file, &QPushButton::clicked, this, &Gastrel::on_add_from_file);
    connect(btn_add_from_code, &QPushButton::clicked, this, &Gastrel::on_add_from_code);
    connect(btn_assign_data, &QPushButton::clicked, this, &Gastrel::on_assign_data_loader);
    connect(btn_assign_label, &QPushButton::clicked, this, &Gastrel::on_assign_label_loader);
    connect(btn_clear_data, &QPushButton::clicked, this, &Gastrel::on_clear_data_loader);
    connect(btn_clear_label, &QPushButton::clicked, this, &Gastrel::on_clear_label_loader);
    connect(list_widget, &QListWidget::customContextMenuRequested, this, &Gastrel::_on_list_context_menu);
}

// ---- loader lines ---------------------------------------------------------------------------

QString Gastrel::_format_loader_line(const QString& module, const QString& function)
{
    // Trimming comes before the tests, so a module of blanks counts as the default. An empty or
    // "default" module drops the function: ("default", "load") gives "default", ("vol", "") gives
    // "vol" and ("vol", "load") gives "vol.load".
    const QString m = module.trimmed();
    const QString f = function.trimmed();
    if (m.isEmpty() || m == kDefault) return kDefault;
    if (f.isEmpty()) return m;
    return m + QLatin1Char('.') + f;
}

// Reverses _format_loader_line. The cut is at the first dot because module names hold none:
// "vol.load" gives {"vol", "load"}, "vol" gives {"vol", ""}, and an empty text or "Default" gives
// {"default", ""}.
std::pair<QString, QString> Gastrel::_parse_loader_line(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(kDefault, Qt::CaseInsensitive) == 0) return {kDefault, QString()};
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0) return {t.left(dot).trimmed(), t.mid(dot + 1).trimmed()};
    return {t, QString()};
}

// ---- the list -------------------------------------------------------------------------------

QString Gastrel::_loader_dir() const
{
    return deltrow::get_custom_data_loader_dir();
}

// Runs at the start of each refresh, ahead of the import, so that a script removed here is not
// imported again. Failures are gathered in skipped_ and shown at the end of that refresh.
void Gastrel::_cleanup_deleted_loader_files()
{
    const QDir folder(_loader_dir());
    // Hidden entries are included, so a script does not escape the cleanup by its attributes.
    // Case-sensitive matching keeps a name such as "VOL.PY" out.
    const QDir::Filters entries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::CaseSensitive;
    for (const QString& name : folder.entryList({QStringLiteral("*.py")}, entries, QDir::Unsorted)) {
        // An unreadable script must not keep the others from being cleaned up or the dialog from opening.
        try {
            ulvenor::delete_file_if_all_functions_deleted(folder.filePath(name));
        } catch (const std::exception& e) {
            skipped_ << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
}

// Builds a new object instead of editing the old one, since the imported functions are held as
// const and may be shared with settings already handed out. If "vol" has "a" and "b" and "a" is
// marked, "vol" stays with "b"; if both are marked, "vol" disappears.
void Gastrel::_filter_deleted_functions()
{
    if (!loaded_functions || loaded_functions->empty()) return;
    const QString folder = _loader_dir();
    auto filtered = std::make_shared<host::LoadedFunctions>();
    for (const host::LoadedModule& module : loaded_functions->modules) {
        const QString path = scriptPath(folder, module.name);
        host::LoadedModule kept{module.name, {}};
        try {
            for (const host::LoaderFunction& function : module.functions)
                if (!ulvenor::is_function_deleted(path, function.name())) kept.functions.push_back(function);
        } catch (const std::exception& e) {
            skipped_ << QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromUtf8(e.what());
            // Drops the whole module, including what `kept` already holds. When its marks cannot
            // be read, listing the functions could bring back ones the user has deleted.
            continue;
        }
        if (!kept.functions.empty()) filtered->modules.push_back(std::move(kept));
    }
    loaded_functions = std::move(filtered);
}

// Shows each failure text once in the life of the dialog, although the same broken script fails at
// each refresh. If "a.py: bad" was shown earlier and now "a.py: bad" and "b.py: bad" arrive, the
// box names just b.py. A changed reason is a new text and is shown.
void Gastrel::reportSkippedScripts(const QStringList& failures)
{
    QStringList fresh;
    for (const QString& failure : failures)
        if (!reported_failures_.contains(failure)) fresh << failure;
    if (fresh.isEmpty()) return;
    for (const QString& failure : fresh) reported_failures_.insert(failure);
    core::warningBox(this, QStringLiteral("Loader Error"),
                     // Where they are, so that the user can mend or remove what the list cannot show.
                     QStringLiteral("These loader scripts in %1 were skipped:\n").arg(native(_loader_dir())) +
                         fresh.join(QLatin1Char('\n')));
}

void Gastrel::_refresh_loader_list(const std::optional<std::pair<QString, QString>>& select)
{
    refresh(select, {});
}

// The new rows exist only when the import callback has run, so a step that needs them belongs in
// `after` and not behind the call. `select` names the row to make current; without a match the
// first row is taken.
void Gastrel::refresh(const std::optional<std::pair<QString, QString>>& select, AfterRefresh after)
{
    // Collects the failures of one refresh from three places: the cleanup, the import and the
    // deletion filter. It is emptied here, and the import callback appends to it.
    skipped_.clear();
    _cleanup_deleted_loader_files();
    const QString folder = _loader_dir();
    // Lets the callback recognise an outdated result. If refresh 4 starts while 3 is still
    // importing, the callback of 3 finds refreshes_ at 4 and returns without touching the list or
    // running its `after`; the widgets stay disabled until 4 is done.
    const quint64 number = ++refreshes_;
    setImporting(true);
    host::importInBackground(folder, this, [this, number, folder, select, after = std::move(after)](host::LoaderImport imported) {
        if (number != refreshes_) return;
        core::guarded("Gastrel::_refresh_loader_list", [&] {
            skipped_ << imported.failures;
            if (imported.error) skipped_ << *imported.error;
            // An import without a result leaves a null pointer here, which is why the methods
            // below test loaded_functions before they look anything up.
            loaded_functions = imported.functions
                                   ? std::make_shared<const host::LoadedFunctions>(std::move(*imported.functions))
                                   : nullptr;
            // Must come before rebuildList and `after`, which both read loaded_functions and would
            // otherwise offer functions that are marked deleted.
            _filter_deleted_functions();
            setImporting(false);
            rebuildList(folder, select);
            // Moves the failures into a local list and leaves skipped_ empty, so a refresh started
            // from here on gathers its own.
            QStringList failures = std::exchange(skipped_, {});
            // The follow-up gets the list by reference and may take out a line it has reported
            // itself, as addFromFile does. What remains is reported afterwards.
            if (after) after(failures);
            // One message per refresh, naming each script that could not be used.
            reportSkippedScripts(failures);
        }, [this](const QString& message) {
            // The guarded step can fail before it reaches its own setImporting(false). Without
            // this call the list and OK would then stay disabled.
            setImporting(false);
            core::warningBox(this, QStringLiteral("Loader Error"), message);
        });
        // An overtaken refresh has returned above, so it sends no signal; the refresh that
        // replaced it does.
        Q_EMIT loaderListRefreshed();
    });
}

// Locks what depends on the imported functions. Cancel and the two Clear buttons stay usable, so
// the user can leave or empty a choice while a slow script is importing.
void Gastrel::setImporting(bool importing)
{
    importing_ = importing;
    for (QWidget* waiting : std::initializer_list<QWidget*>{list_widget, btn_remove, btn_add_from_file, btn_add_from_code,
                                                            btn_assign_data, btn_assign_label})
        waiting->setEnabled(!importing);
    // Accepting during an import would hand out settings whose loaded_functions is still null or
    // comes from the import before.
    if (QPushButton* ok = ui.buttonBox->button(QDialogButtonBox::Ok)) ok->setEnabled(!importing);
    code_editor->setPlaceholderText(importing ? QStringLiteral("Importing the loader scripts...") : QString());
}

void Gastrel::rebuildList(const QString& folder, const std::optional<std::pair<QString, QString>>& select)
{
    // Stays null when the wanted function is no longer there, for instance because it was just
    // deleted; the first row then becomes current.
    QListWidgetItem* remembered = nullptr;
    {
        // clear() and setting the current row would each call the selection handler and load a
        // source that is replaced at once. The inner block ends the blocking before the handler is
        // called by hand.
        const QSignalBlocker blocker(list_widget);
        list_widget->clear();
        if (!loaded_functions || loaded_functions->empty()) return;
        for (const QString& moduleName : sortedByCharacterCode(loaded_functions->moduleNames())) {
            const host::LoadedModule* module = loaded_functions->module(moduleName);
            for (const QString& functionName : sortedByCharacterCode(module->functionNames())) {
                auto* item = new QListWidgetItem(moduleName + QLatin1Char('.') + functionName);
                // The row carries module, function and script path as data, so the actions need
                // not take its text apart again.
                item->setData(Qt::UserRole,
                              QVariant::fromValue(LoaderEntry{moduleName, functionName, scriptPath(folder, moduleName)}));
                list_widget->addItem(item);
                if (select && !select->first.isEmpty() && select->first == moduleName && select->second == functionName)
                    remembered = item;
            }
        }
        if (remembered) list_widget->setCurrentItem(remembered);
        else if (list_widget->count() > 0) list_widget->setCurrentRow(0);
    }
    // The signals were blocked while the rows were built, so the source view is brought in line
    // with the new current row here.
    _on_list_selection_changed(list_widget->currentItem(), nullptr);
}

// Gives a copy, which stays valid when a later refresh destroys the rows. An empty list, no
// current row and a row without a LoaderEntry all give nullopt.
std::optional<LoaderEntry> Gastrel::_selected_loader_entry() const
{
    const QListWidgetItem* item = list_widget->currentItem();
    if (!item) return std::nullopt;
    const QVariant data = item->data(Qt::UserRole);
    if (!data.canConvert<LoaderEntry>()) return std::nullopt;
    return data.value<LoaderEntry>();
}

void Gastrel::_restore_saved_settings(const std::optional<LoaderSettings>& settings)
{
    if (!settings) {
        line_edit_data->clear();
        line_edit_label->clear();
        _refresh_loader_list();
        return;
    }
    const LoaderChoice& data = settings->data_loader;
    const LoaderChoice& label = settings->label_loader;
    const QString dataLine = _format_loader_line(data.module, data.function);
    const QString labelLine = _format_loader_line(label.module, label.function);
    // The default is shown as an empty edit so that the placeholder appears. The edits are filled
    // at once, before the import has finished.
    line_edit_data->setText(dataLine == kDefault ? QString() : dataLine);
    line_edit_label->setText(labelLine == kDefault ? QString() : labelLine);
    // A row needs both a module and a function, so only a complete data choice can be selected
    // again. With the data loader at "default" and the label loader at "vol.load", the first row
    // becomes current.
    if (data.module != kDefault && !data.function.isEmpty())
        _refresh_loader_list(std::make_pair(data.module, data.function));
    else
        _refresh_loader_list();
}

// The order of _DATA_FUNCTION_NAMES decides, not the order in the script. If none of those names
// occurs, the first function of the module is taken; an empty result means that the module is
// absent or has no functions.
QString Gastrel::_preferred_data_function(const QString& module_name) const
{
    const host::LoadedModule* module = loaded_functions ? loaded_functions->module(module_name) : nullptr;
    if (!module || module->functions.empty()) return {};
    for (const QString& name : _DATA_FUNCTION_NAMES)
        if (module->function(name)) return name;
    return module->functions.front().name();
}

// Tries the source kept from the import, then the whole script file, then a one-line note. The
// notes start with "#" so that they read as Python comments in the code view. Reading the file may
// throw.
QString Gastrel::_function_source(const QString& module_name, const QString& function_name) const
{
    const QString line = module_name + QLatin1Char('.') + function_name;
    const host::LoaderFunction* function =
        loaded_functions ? loaded_functions->function(module_name, function_name) : nullptr;
    if (!function) return QStringLiteral("# Function not found: ") + line + QLatin1Char('\n');
    if (!function->source().isEmpty()) return function->source();
    const QString path = scriptPath(_loader_dir(), module_name);
    if (QFileInfo(path).isFile()) return readUtf8(path);
    return QStringLiteral("# Source unavailable for ") + line + QLatin1Char('\n');
}

void Gastrel::_on_list_selection_changed(QListWidgetItem* current, QListWidgetItem*)
{
    core::guarded("Gastrel::_on_list_selection_changed", [this, current] {
        // No current row gives an invalid QVariant, which fails the conversion test below, so an
        // empty selection and a foreign row both clear the code view.
        const QVariant data = current ? current->data(Qt::UserRole) : QVariant();
        if (!data.canConvert<LoaderEntry>()) {
            code_editor->clear();
            return;
        }
        const LoaderEntry entry = data.value<LoaderEntry>();
        code_editor->setPlainText(_function_source(entry.module, entry.function));
    }, [this](const QString& message) { core::warningBox(this, kSettingsTitle, message); });
}

// Compares with the row text that rebuildList composes, so both must join the names in the same
// way. Signals are not blocked here, so the code view follows the new row. Without a match the
// selection stays as it is.
void Gastrel::_select_list_entry(const QString& module_name, const QString& function_name)
{
    const QString target = module_name + QLatin1Char('.') + function_name;
    for (int row = 0; row < list_widget->count(); ++row) {
        if (list_widget->item(row)->text() == target) {
            list_widget->setCurrentRow(row);
            return;
        }
    }
}

// ---- actions --------------------------------------------------------------------------------

void Gastrel::assignSelected(QLineEdit* target)
{
    const auto entry = _selected_loader_entry();
    if (!entry) {
        core::informationBox(this, kSettingsTitle, kSelectFirst);
        return;
    }
    // Writes the form that get_loader_settings later splits: module "vol" and function "load"
    // become "vol.load".
    target->setText(entry->module + QLatin1Char('.') + entry->function);
}

void Gastrel::on_assign_data_loader()
{
    core::guarded("Gastrel::on_assign_data_loader", [this] { assignSelected(line_edit_data); });
}

void Gastrel::on_assign_label_loader()
{
    core::guarded("Gastrel::on_assign_label_loader", [this] { assignSelected(line_edit_label); });
}

void Gastrel::on_clear_data_loader()
{
    line_edit_data->clear();
}

void Gastrel::on_clear_label_loader()
{
    line_edit_label->clear();
}

QAction* Gastrel::execContextMenu(QMenu& menu, const QPoint& globalPos)
{
    return menu.exec(globalPos);
}

void Gastrel::_on_list_context_menu(const QPoint& pos)
{
    core::guarded("Gastrel::_on_list_context_menu", [this, pos] {
        QListWidgetItem* item = list_widget->itemAt(pos);
        if (!item) return;
        // The delete action works on the current row, not on the click position, so the row under
        // the pointer must become current first.
        list_widget->setCurrentItem(item);
        QMenu menu(this);
        QAction* deleteAction = menu.addAction(QStringLiteral("Delete"));
        // The position is relative to the viewport, not to the list widget with its frame. Closing
        // the menu without a choice gives null, which does not equal the action.
        if (execContextMenu(menu, list_widget->viewport()->mapToGlobal(pos)) == deleteAction)
            _delete_selected_function();
    }, [this](const QString& message) { core::warningBox(this, QStringLiteral("Remove Loader Function"), message); });
}

void Gastrel::_delete_selected_function()
{
    core::guarded("Gastrel::_delete_selected_function", [this] { deleteSelectedFunction(); },
                  [this](const QString& message) {
                      core::warningBox(this, QStringLiteral("Remove Loader Function"), message);
                  });
}

void Gastrel::deleteSelectedFunction()
{
    const auto entry = _selected_loader_entry();
    if (!entry) {
        core::informationBox(this, kSettingsTitle, kSelectFirst);
        return;
    }
    const QString title = QStringLiteral("Remove Loader Function");
    const QString target = entry->module + QLatin1Char('.') + entry->function;
    if (!core::askYesNo(this, title,
                        QStringLiteral("Mark '") + target +
                            QStringLiteral("' as deleted?\n\nA '#deleted' marker will be added in:\n") + entry->path))
        return;
    // On failure the method stops before it clears a line edit or refreshes, so the choices still
    // match the unchanged script.
    if (!ulvenor::mark_function_deleted(entry->path, entry->function)) {
        core::warningBox(this, title,
                         QStringLiteral("Could not mark '") + target + QStringLiteral("' as deleted in:\n") + entry->path);
        return;
    }
    ulvenor::delete_file_if_all_functions_deleted(entry->path);
    // A choice that names the deleted function must go too; otherwise get_loader_settings would
    // return a function that the list no longer offers.
    if (line_edit_data->text().trimmed() == target) line_edit_data->clear();
    if (line_edit_label->text().trimmed() == target) line_edit_label->clear();
    _refresh_loader_list();
}

void Gastrel::on_add_from_file()
{
    core::guarded("Gastrel::on_add_from_file", [this] { addFromFile(); }, [this](const QString& message) {
        core::warningBox(this, QStringLiteral("Add Loader From File"), message);
    });
}

// Checks the name before anything is copied, so a refused file leaves the loader folder untouched.
// Picking a script that is already in the folder skips the copy and the question but still
// refreshes and selects it.
void Gastrel::addFromFile()
{
    const QString title = QStringLiteral("Add Loader From File");
    const QString folder = _loader_dir();
    const QString source = core::prompts().openFileName(this, QStringLiteral("Add loader from file"), folder,
                                                        QStringLiteral("Python (*.py);;All Files (*)"));
    if (source.isEmpty()) return;
    const QString fileName = QFileInfo(source).fileName();
    const QString destination = QDir(folder).filePath(fileName);
    // Only "*.py" files in the loader folder are scripts: anything else would be imported once and
    // then never listed, nor ever removed.
    if (!host::isLoaderScriptFileName(fileName)) {
        core::warningBox(this, title, host::notALoaderScriptMessage(fileName));
        return;
    }
    const QString moduleName = host::loaderModuleName(fileName);
    // A script named "default" or with dots in its name could never be listed or chosen.
    if (!host::isValidLoaderModuleName(moduleName)) {
        core::warningBox(this, title,
                         QStringLiteral("Cannot add '%1': '%2' cannot name a loader module. Loader script names "
                                        "must be Python identifiers other than 'default'.")
                             .arg(QFileInfo(source).fileName(), moduleName));
        return;
    }

    // The existence test comes first, so two files are compared only when there is something to
    // compare with. Without this check the user would be asked to replace a file by itself.
    const bool sameFile = QFileInfo::exists(destination) && scriptfiles::isSameFile(source, destination);
    if (!sameFile) {
        if (QFileInfo::exists(destination) &&
            !core::askYesNo(this, title, QStringLiteral("Replace existing loader file?\n") + native(destination)))
            return;
        try {
            scriptfiles::copyFile(source, destination);
        } catch (const std::exception& e) {
            core::warningBox(this, title, QStringLiteral("Could not copy loader file:\n") + QString::fromUtf8(e.what()));
            return;
        }
    }

    // The whole folder is imported again, the new script with it; what it holds is known then.
    refresh(std::nullopt, [this, title, fileName, moduleName, destination](QStringList& failures) {
        // Failure lines start with the file name and ": ", as the cleanup and the filter write
        // them. For "vol.py: cannot read" the prefix is "vol.py: " and the reason shown is "cannot
        // read".
        const QString own = fileName + QStringLiteral(": ");
        const auto failure = std::find_if(failures.begin(), failures.end(),
                                          [&own](const QString& line) { return line.startsWith(own); });
        if (failure != failures.end()) {
            const QString reason = failure->mid(own.size());
            // Taken out because the rest of the list is reported right after this step, and the
            // user would see the same failure twice. The reason is copied beforehand, as erasing
            // invalidates the iterator.
            failures.erase(failure);
            core::warningBox(this, title, reason);
            return;
        }
        // A script whose functions were all retired is gone again, as at every refresh.
        if (!QFileInfo::exists(destination)) return;
        const QString preferred = _preferred_data_function(moduleName);
        if (preferred.isEmpty()) {
            core::warningBox(this, QStringLiteral("Loader Error"),
                             QStringLiteral("No loader functions were found in:\n") + native(destination));
            return;
        }
        // The refresh was asked for no particular row and has made the first one current; this
        // moves on to the new script.
        _select_list_entry(moduleName, preferred);
    });
}

void Gastrel::on_add_from_code()
{
    core::guarded("Gastrel::on_add_from_code", [this] { addFromCode(); }, [this](const QString& message) {
        core::warningBox(this, QStringLiteral("Loader Error"), message);
    });
}

// Opens the code editor on the script of the selected row, or without path and text when no row is
// selected or its file is gone. The list is refreshed only if the editor was accepted and reports
// a saved path.
void Gastrel::addFromCode()
{
    std::optional<QString> initialCode;
    std::optional<QString> filePath;
    const auto entry = _selected_loader_entry();
    if (entry && QFileInfo(entry->path).isFile()) {
        filePath = entry->path;
        QFile file(entry->path);
        if (file.open(QIODevice::ReadOnly)) {
            // The byte-order mark stays in the text, so that saving unchanged gives the same bytes.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            const QString text = decoder.decode(file.readAll());
            // Stops before the editor opens. Undecodable bytes would appear as replacement
            // characters, and saving would write those over the script.
            if (decoder.hasError()) throw std::runtime_error(entry->path.toStdString() + " is not valid UTF-8 text");
            // readAll() returns what it got before a read error, so without this test a truncated
            // script could be passed on as the full text.
            if (file.error() == QFileDevice::NoError) initialCode = text;
        }
    }
    CustomLoaderCodeEditorDialog editor(this, initialCode, filePath);
    const int result = core::prompts().execDialog(&editor);
    if (result == QDialog::Accepted && editor.saved_path && !editor.saved_path->isEmpty())
        _apply_saved_loader(*editor.saved_path);
}

void Gastrel::_apply_saved_loader(const QString& path)
{
    const QString moduleName = host::loaderModuleName(QFileInfo(path).fileName());
    // The failures are left in the list, so the refresh reports them after this step.
    refresh(std::nullopt, [this, moduleName, path](QStringList&) {
        if (!loaded_functions || !loaded_functions->module(moduleName)) {
            core::warningBox(this, QStringLiteral("Loader Error"), QStringLiteral("No loader functions were found in:\n") + path);
            return;
        }
        const QString preferred = _preferred_data_function(moduleName);
        if (!preferred.isEmpty()) _select_list_entry(moduleName, preferred);
    });
}

void Gastrel::on_browse_folder()
{
    on_add_from_code();
}

void Gastrel::on_browse_file()
{
    on_add_from_file();
}

void Gastrel::on_text_changed(const QString&) {}

// ---- result ---------------------------------------------------------------------------------

std::optional<LoaderSettings> Gastrel::get_loader_settings()
{
    const QString path = _loader_dir();
    const auto [dataModule, dataFunction] = _parse_loader_line(line_edit_data->text());
    const auto [labelModule, labelFunction] = _parse_loader_line(line_edit_label->text());
    // Both choices at the default give nullopt instead of settings, after a warning. One real
    // choice is enough for a result: an image line "vol.load" with an empty label line gives
    // {"vol", "load"} and {"default", ""}.
    if (dataModule == kDefault && labelModule == kDefault) {
        core::warningBox(this, QStringLiteral("Warning"), QStringLiteral("No loader selected. Default loader will be used."));
        return std::nullopt;
    }
    LoaderSettings settings;
    settings.path = path;
    // Shares the imported object instead of copying it. A later refresh points the member at a new
    // object and leaves this one unchanged for its holder.
    settings.loaded_functions = loaded_functions;
    settings.data_loader = {dataModule, dataFunction};
    settings.label_loader = {labelModule, labelFunction};
    return settings;
}

}  // namespace tessary
