#pragma once
// The older, path-based loader-settings dialog: the user names a loader script (typed or picked),
// and chooses the image loader and the label-map loader from its functions in two rows of module
// and function lists. It hands the choice back as LoaderSettings, like the newer dialog.

#include "series/LoaderSettings.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QTimer;
class Ui_Sarvell;

namespace tessary {

// Sets what this module sets when it is loaded (the graphics "background" option); idempotent.
void loadNestralModule();

// Dialog for loading and selecting data from .vrk files.
class Nestral : public QDialog {
    Q_OBJECT
public:
    // Takes both record forms: the path of one script (imported again), or the newer dialog's loader
    // folder with its import result (whose modules are offered).
    explicit Nestral(QWidget* parentWindow = nullptr, std::optional<LoaderSettings> data_loader_settings = std::nullopt);
    ~Nestral() override;

    void setupUI();
    void on_oct_module_changed(int index);
    void on_label_module_changed(int index);
    void on_browse_file();
    void on_browse_folder();
    // A path typed into the field is imported once the typing pauses (path_timer), and only when it
    // names an existing regular file ending in ".py": a half-typed path, or any other file, is never
    // run as a script.
    void on_text_changed(const QString& text);
    std::optional<QString> get_selected_path() const;
    // None (after a warning) when the path field is empty.
    std::optional<LoaderSettings> get_loader_settings();

    QWidget* parentWindow = nullptr;
    std::optional<LoaderSettings> data_loader_settings;
    std::shared_ptr<const host::LoadedFunctions> loaded_functions;
    std::unique_ptr<Ui_Sarvell> ui;
    QTimer* path_timer = nullptr;  // single shot; its timeout imports the typed path

    static constexpr int kTypingPauseMs = 400;

private:
    void onModuleChanged(QComboBox* moduleList, QComboBox* functionList, QLabel* dot);
    // "default" followed by `modules`, in both rows, "default" selected.
    void fillModuleLists(const QStringList& modules);
    // Imports `path` now when it names an existing "*.py" file, and refills both module lists.
    void importPath(const QString& path);
    // Runs an import that is waiting for the typing to pause, at once.
    void flushPendingImport();
    void reportError(const QString& message);
};

}  // namespace tessary
