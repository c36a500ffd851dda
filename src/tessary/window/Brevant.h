#pragma once
// The extension's main window. Its methods are shared by the shell (construction, staged set-up,
// docks, drops and keys), image loading and label-map files, and the labeling interaction; the
// sources are split accordingly (Brevant*.cpp):
//   BrevantConstruction.cpp  constructor, working state, default labels, staged set-up
//   BrevantDocks.cpp         dock area, status bar, docks, dock theme
//   BrevantDockPatches.cpp   process-wide dock behaviours and palette-aware dock styling
//   BrevantIcons.cpp         the window's icons
//   BrevantModuleLoad.cpp    module constants and the once-per-process set-up
//   BrevantPanels.cpp        label panel and toolbox steps
//   BrevantViews.cpp         labeler views step
//   BrevantDragDrop.cpp      drop routing, drops and navigation keys
//   BrevantWorkspace.cpp     images from the host's workspace
//   BrevantLoading.cpp       loading a series (first set here, the rest on ImageLoaderThread)
//   BrevantSaving.cpp        label-map saving and the save folder
//   BrevantLabelMapFile.cpp  loading a label-map file into the current image
//   BrevantDisplay.cpp, BrevantNavigation.cpp, BrevantLabelEditing.cpp, BrevantViewLinking.cpp,
//   BrevantPainting.cpp, BrevantToolSettings.cpp   the labeling interaction

#include "core/LabelColorTable.h"
#include "core/LabelEntry.h"
#include "core/LabelMapDict.h"
#include "core/NamedOptions.h"
#include "core/NdArray.h"
#include "core/Value.h"
#include "series/DecodedSetStore.h"
#include "series/ImageRecord.h"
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
    // The series: one record per image, in series order, from the moment its lists are read. The
    // records of sets not read yet hold only their paths; the sets read so far are a leading run.
    std::vector<ImageRecord> image_records;
    // A note on the lists the series was given as (entries that did not match an image); shown with
    // the loading progress.
    QString series_notice;
    std::shared_ptr<LoaderSettings> data_loader_settings;    // none: the host readers
    std::optional<QString> common_dir;                       // the save folder
    QString series_root;                                     // the series' common folder ("" for none)
    // The save folder the user chose. Loads keep it: each series then saves there and finds its
    // earlier files there; without one, a series saves beside its images.
    std::optional<QString> chosen_save_folder;
    // Label-map files this window wrote (absolute paths): a later save may replace them without
    // keeping them aside first.
    QSet<QString> written_label_map_files;
    // Counts the saves that changed label-map files: a discovery made before one may be stale.
    std::uint64_t label_map_file_changes = 0;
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
    QWidget* widget_toolbox = nullptr;
    std::shared_ptr<Ui_Jintor> toolbox_form;
    QPointer<QThread> imageLoaderThread_img;                 // the running loader of a series
    // Which sets keep their decoded pixels, within the memory budget (BrevantSetStore.cpp).
    DecodedSetStore decoded_sets;
    // How the series' sets are read again once their pixels were given back; none for a series
    // that has no files to read (workspace images), whose sets then keep their pixels.
    std::optional<ImageSetReaders> series_readers;
    // The reads of given-back sets under way, by image index: the loader and its serial.
    struct SetRead {
        QPointer<QThread> loader;
        std::uint64_t serial = 0;
    };
    std::map<int, SetRead> set_reads;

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

    // ---- the series' records (index: 0-based image index) ----
    // The number of sets read so far (their records come first).
    int loadedImageCount() const;
    // The record of a set read so far; null outside them.
    ImageRecord* loadedRecord(int index);
    const ImageRecord* loadedRecord(int index) const;
    // The record of a set read so far that could be read (not a placeholder) and whose pixels are in
    // memory; null otherwise. Whatever shows, edits or saves an image's maps goes through this, so
    // nothing lands on a set that is being read again.
    ImageRecord* usableRecord(int index);
    const ImageRecord* usableRecord(int index) const;
    // The image paths of the whole series, in order.
    QStringList imagePaths() const;
    // Maps or notes changed since they were read or last saved. Never for a set that could not be read.
    bool hasUnsavedChanges(int index) const;
    // Set by painting, undo, map add/delete, label-map file load and notes edits.
    void markUnsavedChanges(int index);
    // Called by a successful save: the file on disk now holds the image's maps, so it is also no
    // longer a file that could not be read.
    void clearUnsavedChanges(int index);
    // The user chose to discard the image's unsaved changes: its maps and notes are read again from
    // where they came from, so the discarded edits are not shown (nor saved) later, and a label-map
    // file that could not be read stays marked as such.
    void discardUnsavedChanges(int index);
    // The image's label-map file exists but could not be read (damaged, refused, maps did not fit).
    bool labelFileUnreadable(int index) const;
    // The series' common folder, root of the mirrored label-map folders ("" for a workspace series).
    QString seriesRoot() const;

    // ---- decoded pixels within the memory budget (BrevantSetStore.cpp) ----
    // Reads image `index` (when its pixels were given back) and its neighbours off the GUI thread;
    // reads of other sets still under way are cut off.
    void _read_sets_around(int index);
    // Once image `index` is painted (and while it is still the current one): its neighbours are read
    // ahead and what no longer fits the budget gives its pixels back.
    void _after_image_shown(int index);
    // A given-back set has been read again; shown when it is the current image.
    void _on_set_reread(int index, std::uint64_t serial, ImageRecord set);
    // Gives back the pixels of sets beyond the budget, keeping `anchor` and its neighbours.
    void _fit_decoded_sets(int anchor);
    void _retire_set_reads();

    // ---- image loading and label-map files ----
    void loadImages();
    void onSelectSaveFolder();
    void onSaveCurrentMap(bool isSaveVrk = false);
    // Writes the label maps and notes of image `index` (0-based); the form follows `isSaveVrk` and
    // the radio text. Throws when nothing could be written; the file on disk then stays whole.
    void saveLabelMapsOf(int index, bool isSaveVrk);
    // The panel's "Save as..." button: saves the current image now, asking for a save folder first
    // when none is set.
    void onSaveLabelMapsNow();
    void onLoadSetting();
    host::WorkspaceManager* _get_workspace_manager();
    std::optional<core::DataDict> _get_workspace_data();
    // Where discovery looks for label-map files now (and how many saves it has seen).
    LabelMapSearch _label_map_search() const;
    QString _discover_mask_fn(const QString& img_fn);
    // _discover_mask_fn for every image of the series `images` at once (the series already loaded
    // as these images, so that its root is known); linear in the series' length.
    QStringList _discover_mask_fns(const QStringList& images);
    void _reset_loaded_images();
    bool _prepare_and_load_file_lists(const QStringList& img_paths,
                                      const std::optional<QStringList>& ref1_paths = std::nullopt,
                                      const std::optional<QStringList>& ref2_paths = std::nullopt,
                                      const std::optional<QStringList>& ref3_paths = std::nullopt,
                                      const std::optional<QStringList>& mask_paths = std::nullopt,
                                      LabelMapPairing mask_pairing = LabelMapPairing::ByPosition);
    // Takes a prepared series: refusals and empty series are reported and change nothing; else the
    // current images' unsaved changes are settled, the records installed (label-map files
    // discovered again if the preparation's search is no longer the window's) and loading started.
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
    // Set `index` of the loader's sets (entry index + 1 of the series) has been read.
    void onImageLoaderThread(int index, ImageRecord set);
    core::LabelMapDict merge_dicts_unique_keys(const core::LabelMapDict& A, const core::LabelMapDict& B);

    // ---- leaving an image, a series or the window ----
    enum class Leaving { Image, Series, Window };
    // Before the shown image changes (`what`): with autosave on, saves every image with unsaved
    // changes other than `staying`; with autosave off, asks Save / Discard / Cancel. False when
    // the user must stay where they are: a save failed, or the question was cancelled.
    bool _settle_unsaved_changes(Leaving what, int staying = -1);

    // ---- labeling interaction ----
    // `mask` is the view box's axes mask; `prev`/`pre` the plot's record of an edit (none: null).
    void onViewRangeChanged(const graphics::AxisMask& mask, const QString& widget = QStringLiteral("A"));
    core::LabelColorTable _get_label_colors();
    void _set_label_image_on_plot(host::TessaryPlot* plot, const core::NdArray& label_data,
                                  const std::optional<core::NdArray>& reference_image,
                                  const host::LabelEdit* prev = nullptr);
    void updateImageShow(int idx);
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
    explicit BrevantClass(const Arguments& arguments);
    // Asks before the host's own window closes, while it can still show a box (BrevantLeaving.cpp).
    void _watch_host_window_close(QWidget* parentWindow);
    // The host destroys the window without a close: whatever is unsaved is saved.
    void _save_unsaved_on_destroy();
};

}  // namespace tessary
