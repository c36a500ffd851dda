#pragma once
// The extension's main window: widgets, handlers and the names the extension's interfaces give. The
// series' data and its rules live in the window's SeriesModel (series/), which the widgets show and
// to which the handlers send the user's choices. The sources are split by subsystem (Brevant*.cpp):
//   BrevantConstruction.cpp  constructor, working state, default labels, staged set-up
//   BrevantDocks.cpp         dock area, status bar, docks, dock theme
//   BrevantDockPatches.cpp   process-wide dock behaviours and palette-aware dock styling
//   BrevantIcons.cpp         the window's icons
//   BrevantModuleLoad.cpp    module constants and the once-per-process set-up
//   BrevantPanels.cpp        label panel and toolbox steps
//   BrevantViews.cpp         labeler views step
//   BrevantDragDrop.cpp      drop routing, drops and navigation keys
//   BrevantWorkspace.cpp     images from the host's workspace
//   BrevantSeries.cpp        the widgets following the series model
//   BrevantLoading.cpp       loading a series (the model reads it)
//   BrevantSaving.cpp        the save folder, and what the model's saves said
//   BrevantLabelMapFile.cpp  loading a label-map file into the current image
//   BrevantLeaving.cpp       leaving an image, a series or the window with unsaved changes
//   BrevantDisplay.cpp, BrevantNavigation.cpp, BrevantLabelEditing.cpp, BrevantViewLinking.cpp,
//   BrevantPainting.cpp, BrevantToolSettings.cpp   the labeling interaction
//   BrevantInteraction.cpp, BrevantLabelCounts.cpp, BrevantStatusPacing.cpp, BrevantLog.cpp,
//   BrevantDefaultLabels.cpp   what the handlers share

#include "core/LabelColorTable.h"
#include "core/LabelEntry.h"
#include "core/LabelMapDict.h"
#include "core/NamedOptions.h"
#include "core/NdArray.h"
#include "core/Value.h"
#include "series/ImageRecord.h"
#include "series/LeavePolicy.h"
#include "series/SeriesModel.h"
#include "series/ImageSetReader.h"
#include "series/SeriesPreparation.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QKeyEvent;
class QLabel;
class QMimeData;
class QStatusBar;
class QThread;

class Ui_FormLabelPanel;   // generated from Quillet.ui
class Ui_Jintor;           // generated from Jintor.ui

namespace host {
class AppContext;
class LabelEdit;
class TessaryPlot;
class WorkspaceManager;
}  // namespace host

namespace graphics {
struct AxisMask;
class Dock;
class DockArea;
}  // namespace graphics

namespace tessary {

class DockCollapseIndicatorManager;
class Fenwix;
struct LoaderSettings;   // the custom-loader choice; defined with the loader-settings dialog

// Build-variant flag: switches on the notes category and the JSON save variant. Off in this build.
inline constexpr bool __VERSION_TORVE__ = false;

// Sets up what the main window module changes for the whole process: the graphics library's
// "background" option and the dock behaviours. Runs once; later calls do nothing.
void loadBrevantModule();

// The 152 default label colours, (r, g, b); colour k (1-based) is entry k - 1.
struct RgbTriple {
    int r, g, b;
};
extern const std::array<RgbTriple, 152> DEFAULT_LABEL_COLORS;

// The default label list: row k is "k", colour k of DEFAULT_LABEL_COLORS, "Label k".
core::LabelList defaultLabelList();

class BrevantClass : public QMainWindow {
    Q_OBJECT
public:
    // Named options: "parentWindow" (QWidget*, required), "app_context" (host::AppContext*, required)
    // and "theme" (text, default "dark"). Any other option, or a theme that is not text, is a
    // core::TypeError naming it; nothing is built then.
    explicit BrevantClass(const core::NamedOptions& options);

    // The same, by position.
    BrevantClass(QWidget* parentWindow, host::AppContext* app_context, const QString& theme = QStringLiteral("dark"));
    ~BrevantClass() override;

    // ---- working state (constructor) ----
    QString extension_name = QStringLiteral("Tessary");
    QPointer<host::AppContext> app_context;
    graphics::DockArea* dock_area = nullptr;
    graphics::Dock* dock_left = nullptr;
    graphics::Dock* dock_top = nullptr;
    graphics::Dock* dock_a = nullptr;
    graphics::Dock* dock_b = nullptr;
    graphics::Dock* dock_c = nullptr;
    graphics::Dock* dock_d = nullptr;
    std::unique_ptr<DockCollapseIndicatorManager> _dock_collapse_mgr;
    Fenwix* widget_labeler_a = nullptr;
    Fenwix* widget_labeler_b = nullptr;
    Fenwix* widget_labeler_c = nullptr;
    Fenwix* widget_labeler_d = nullptr;
    std::shared_ptr<LoaderSettings> data_loader_settings;    // none: the host readers
    QStringList label_map_list{QStringLiteral("Default")};
    core::LabelList label_list;

    // ---- staged set-up ----
    std::vector<std::function<void()>> setup_steps;
    int current_step = 0;

    // ---- built by the steps (null until their step has run) ----
    QStatusBar* statusbar = nullptr;
    QLabel* status_label_percent = nullptr;
    QLabel* status_data_shape = nullptr;
    QLabel* status_mouse_pos = nullptr;
    QLabel* status_pixel_value_pos = nullptr;
    QWidget* widget_label_panel = nullptr;
    std::shared_ptr<Ui_FormLabelPanel> label_panel_form;
    QLabel* label_file_note_view = nullptr;   // the shown image's label-file note (hidden when it has none)
    QWidget* widget_toolbox = nullptr;
    std::shared_ptr<Ui_Jintor> toolbox_form;

    // ---- shell ----
    void setupUI();
    void executeSetupStep();
    void setupDockArea();
    void _setup_lumbrex();
    void setupStatusBar();
    void setupDocks();
    void _apply_dock_theme();
    void setupLabelPanel();
    void setupToolbox();
    void setupLabelerWidgets();
    void setupDragDrop();
    bool eventFilter(QObject* watched, QEvent* event) override;
    static QIcon getIcon(const QString& iconName);
    // The labeler views that exist, in the order A to D. Controls are live before the views step
    // has run (and after it failed), so whatever drives the views goes through this.
    std::vector<Fenwix*> existingLabelerViews() const;

    // ---- the series: its data and rules live in the model, which the widgets show ----
    SeriesModel& series() { return *series_; }
    const SeriesModel& series() const { return *series_; }
    // The save folder (the model's).
    std::optional<QString> common_dir() const;
    // The loader thread of the latest load; null before the first.
    QThread* imageLoaderThread_img() const;

    // Image `index` is painted: the model hears of it on the next turn of the event loop (and, while
    // it is still the current one, gives back what no longer fits the budget).
    void _after_image_shown(int index);

    // ---- image loading and label-map files ----
    // Starts reading the series' sets off the GUI thread, with the chosen loaders; the status bar says
    // "Loading images... 1 /N" until the first set arrives and is shown (_show_first_set).
    void loadImages();
    // The first set of a load has arrived: it is shown, the navigation set up and the views fitted.
    void _show_first_set();
    // The error path of a load: reported on the status bar and in the log; the window then holds no
    // series and its views are cleared.
    void _fail_load(const QString& message);
    void onSelectSaveFolder();
    void onSaveCurrentMap(bool isSaveVrk = false);
    // Writes the label maps and notes of image `index` (0-based) through the model; the form follows
    // `isSaveVrk` and the radio text. Shows the result; throws when nothing could be written (the
    // file on disk then stays whole).
    void saveLabelMapsOf(int index, bool isSaveVrk);
    // The panel's "Save as..." button: saves the current image now, asking for a save folder first
    // when none is set.
    void onSaveLabelMapsNow();
    void onLoadSetting();
    host::WorkspaceManager* _get_workspace_manager();
    std::optional<core::DataDict> _get_workspace_data();
    QString _discover_mask_fn(const QString& img_fn);
    void _reset_loaded_images();
    bool _prepare_and_load_file_lists(const QStringList& img_paths,
                                      const std::optional<QStringList>& ref1_paths = std::nullopt,
                                      const std::optional<QStringList>& ref2_paths = std::nullopt,
                                      const std::optional<QStringList>& ref3_paths = std::nullopt,
                                      const std::optional<QStringList>& mask_paths = std::nullopt,
                                      LabelMapPairing mask_pairing = LabelMapPairing::ByPosition);
    // Takes a prepared series: refusals and empty series are reported and change nothing; else the
    // current images' unsaved changes are settled, the model installs the records (label-map files
    // discovered again if the preparation's search is no longer the model's) and loading starts.
    bool _install_prepared_series(PreparedSeries prepared);
    bool _load_preloaded_images(const std::vector<core::NdArray>& images, const QStringList& labels);
    QStringList _extract_paths_from_mime(const QMimeData* mime_data);
    QStringList _extract_ws_paths_from_mime(const QMimeData* mime_data);
    bool _load_from_workspace_paths(const QStringList& ws_paths);
    bool _mime_accepts_drop(const QMimeData* mime_data);
    void _handle_drop(const QMimeData* mime_data);
    void onLoadImage();
    // "Loading images... <loaded> /<total>", and the series' notice on its lists when it has one.
    QString _loading_progress_text(int loaded) const;
    // "Loading images... Finished!", with the sets and label-map files that could not be read and
    // the series' notice on its lists, when there are any.
    QString _loading_finished_text() const;
    void onLoadLabelMap();
    // Image `index` (0-based) has been read for the first time: the navigation widens to it.
    void onImageLoaderThread(int index);
    // A given-back image has been read again (`failure`: why it could not be).
    void _on_set_reread(int index, const QString& failure);
    core::LabelMapDict merge_dicts_unique_keys(const core::LabelMapDict& A, const core::LabelMapDict& B);

    // ---- leaving an image, a series or the window ----
    enum class Leaving { Image, Series, Window };
    // Before the shown image changes (`what`): with autosave on, saves every image with unsaved
    // changes other than `staying`; with autosave off, asks Save / Discard / Cancel. False when
    // the user must stay where they are: a save failed, or the question was cancelled (for a new
    // series, a cancelled question throws LoadCancelled instead).
    bool _settle_unsaved_changes(Leaving what, int staying = -1);
    // The same for the images `changed` (open edits have ended already): what the window's leave
    // policy answers when the model moves to another image.
    bool _settle_changed_images(Leaving what, const std::vector<int>& changed);
    // The window's answer to the model's question before it leaves an image (autosave, or the box).
    LeavePolicy& _leave_policy();
    // Takes the series to image `index` through the model's move (open edits end, the unsaved changes
    // of the images left are settled, the image becomes current, the sets around it are read); the
    // views and the navigation follow the model. The image already current is shown anew. False when
    // nothing moved (the user stays where they are); the navigation shows the model's image either way.
    bool _move_to_image(int index);

    // ---- labeling interaction ----
    // `mask` is the view box's axes mask; `prev`/`pre` the plot's record of an edit (none: null).
    void onViewRangeChanged(const graphics::AxisMask& mask, const QString& widget = QStringLiteral("A"));
    core::LabelColorTable _get_label_colors();
    void _set_label_image_on_plot(host::TessaryPlot* plot, const core::NdArray& label_data,
                                  const std::optional<core::NdArray>& reference_image,
                                  const host::LabelEdit* prev = nullptr);
    // Draws image `idx` from the model (the current image with its selected map); changes nothing of
    // the model.
    void updateImageShow(int idx);
    // The one place that shows the model's current image, when the model says it changed, arrived or
    // was read again.
    void _show_current_image();
    void onToolDistanceFilterChanged(int value);
    void onToolDistanceFilterApply();
    void onLabelNotesChanged();
    void onLabelSelectionChanged(int data_idx);
    void onLabelListChanged(int idx, const core::LabelList& data);
    void onMapSelectionChanged(const QString& selected_name);
    void onMapItemDeleted(const QStringList& result, const QString& itemName);
    void onAddLabelMap();
    void onAddLabel();
    void onPrevImage();
    void _schedule_image_display(std::optional<int> index = std::nullopt);
    void _on_images_load_finished();
    void _sync_image_navigation_ui(int show_index = 0);
    // The index box, total and file list show the model's series (the images read so far can be
    // chosen) and its current image: the one place that writes them. `rebuild`: a new series, whose
    // file list is built anew.
    void syncNavigationWidgets(bool rebuild = false);
    void onNextImage();
    void oncomboBox_changed(int idx);
    void onSpinbox_changed(int idx);
    void toolChanged(const QString& tool);
    void onMousePosChanged(const QPointF& pos, const QString& plotSource);
    void onToolSizeChangedFromPlot(int value, const QString& plotSource);
    void onToolAngleChangedFromPlot(int value, const QString& plotSource);
    void onLabelImageChanged(const core::NdArray& img, bool preview, int index, const host::LabelEdit& pre,
                             const QString& plotSource);
    void onToolSizeChanged(int value);
    void onToolShapeChanged(const QString& shape);
    void onToolAngleChanged(int angle);
    void onToolHoleChanged(int hole_size);
    void onToolFilterChanged(int filter_size);
    void onThresholdLowChanged(int value);
    void onThresholdUpChanged(int value);
    void onThresholdChanged(const QString& name, int value);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Arguments {
        QWidget* parentWindow = nullptr;
        host::AppContext* app_context = nullptr;
        QString theme = QStringLiteral("dark");
    };
    static Arguments parseOptions(const core::NamedOptions& options);
    // The widgets follow the model: its signals to the window's handlers.
    void _connect_series();
    // Ends every stroke under way in the views (the model asks before the current image changes).
    void _end_open_strokes();
    SeriesModel* series_ = nullptr;
    std::unique_ptr<LeavePolicy> leave_policy_;
    explicit BrevantClass(const Arguments& arguments);
    // Asks before the host's own window closes, while it can still show a box (BrevantLeaving.cpp).
    void _watch_host_window_close(QWidget* parentWindow);
    // The host destroys the window without a close: whatever is unsaved is saved.
    void _save_unsaved_on_destroy();
};

}  // namespace tessary
