#pragma once
// The "Load Data Settings" dialog: lists the functions of the user's loader scripts, previews their
// source, assigns one as the image loader and one as the label-map loader, adds scripts from a file
// or from the code editor and retires functions with a "#deleted" marker. The main window runs it
// modally and, after acceptance, reads get_loader_settings().
//
// The scripts are imported off the GUI thread (their top levels run, up to the import time limit):
// the dialog opens at once and fills its list when the import is done (loaderListRefreshed). Until
// then the list and the actions wait, and OK with them.

#include "series/LoaderSettings.h"

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace tessary {

// The function names that mark a script's image loader, in order of preference.
inline const std::array<QString, 3> _DATA_FUNCTION_NAMES = {
    QStringLiteral("load_image_data"), QStringLiteral("load_data"), QStringLiteral("load_image")};

// What each list item carries under Qt::UserRole.
struct LoaderEntry {
    QString module;
    QString function;
    QString path;  // the loader folder joined with module + ".py"
};

class Gastrel : public QDialog {
    Q_OBJECT
public:
    // Throws when the loader folder cannot be created or read; the dialog then does not exist.
    // The folder is imported once; scripts that cannot be imported are skipped and named in one message.
    explicit Gastrel(QWidget* parentWindow = nullptr,
                     std::optional<LoaderSettings> data_loader_settings = std::nullopt);

    // After acceptance: the chosen loaders, or none (after a warning) when both are the default.
    std::optional<LoaderSettings> get_loader_settings();

    // An import of the loader folder is under way: the list is not filled yet.
    bool importing() const { return importing_; }

    QWidget* parentWindow = nullptr;
    std::optional<LoaderSettings> data_loader_settings;
    std::shared_ptr<const host::LoadedFunctions> loaded_functions;

    struct Ui {
        QDialogButtonBox* buttonBox = nullptr;
    } ui;
    QListWidget* list_widget = nullptr;
    QPushButton* btn_remove = nullptr;
    QPushButton* btn_add_from_file = nullptr;
    QPushButton* btn_add_from_code = nullptr;
    QPushButton* btn_assign_data = nullptr;
    QLineEdit* line_edit_data = nullptr;
    QPushButton* btn_clear_data = nullptr;
    QPushButton* btn_assign_label = nullptr;
    QLineEdit* line_edit_label = nullptr;
    QPushButton* btn_clear_label = nullptr;
    QPlainTextEdit* code_editor = nullptr;

    static QString _format_loader_line(const QString& module, const QString& function);
    static std::pair<QString, QString> _parse_loader_line(const QString& text);

    QString _loader_dir() const;
    void _cleanup_deleted_loader_files();
    void _filter_deleted_functions();
    // Removes all-retired scripts and starts importing the folder; the list is rebuilt (selecting
    // `select` if it is there) when the import is done. Returns at once.
    void _refresh_loader_list(const std::optional<std::pair<QString, QString>>& select = std::nullopt);
    std::optional<LoaderEntry> _selected_loader_entry() const;
    void _restore_saved_settings(const std::optional<LoaderSettings>& settings);
    QString _preferred_data_function(const QString& module_name) const;
    QString _function_source(const QString& module_name, const QString& function_name) const;
    void _select_list_entry(const QString& module_name, const QString& function_name);
    void _apply_saved_loader(const QString& path);
    void _delete_selected_function();

Q_SIGNALS:
    // The list shows the loader folder's functions as the last import found them.
    void loaderListRefreshed();

public Q_SLOTS:
    void on_assign_data_loader();
    void on_assign_label_loader();
    void on_clear_data_loader();
    void on_clear_label_loader();
    void on_add_from_file();
    void on_add_from_code();
    void on_browse_folder();
    void on_browse_file();
    void on_text_changed(const QString& _text);
    void _on_list_context_menu(const QPoint& pos);
    void _on_list_selection_changed(QListWidgetItem* current, QListWidgetItem* _previous);

protected:
    // Runs the list's context menu; tests replace it to choose an action without a display.
    virtual QAction* execContextMenu(QMenu& menu, const QPoint& globalPos);

private:
    void setupUI();
    void assignSelected(QLineEdit* target);
    void addFromFile();
    void addFromCode();
    void deleteSelectedFunction();
    void rebuildList(const QString& folder, const std::optional<std::pair<QString, QString>>& select);
    // What follows a refresh once its import is done; it may take the failures it reports itself out
    // of those the refresh names.
    using AfterRefresh = std::function<void(QStringList& failures)>;
    void refresh(const std::optional<std::pair<QString, QString>>& select, AfterRefresh after);
    void setImporting(bool importing);
    // Names scripts that were skipped (not importable, unreadable), each failure once per dialog.
    void reportSkippedScripts(const QStringList& failures);
    QStringList skipped_;  // collected during one refresh
    QSet<QString> reported_failures_;
    bool importing_ = false;
    quint64 refreshes_ = 0;  // the latest refresh's number: an earlier import's outcome is dropped
};

}  // namespace tessary

Q_DECLARE_METATYPE(tessary::LoaderEntry)
