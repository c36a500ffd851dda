// The window follows its series model: the views and the navigation widgets show the model's
// current image and the map list its selected map, the loader's deliveries widen the navigation, a
// given-back image read again is shown, and strokes under way end when the model asks.
#include "window/Brevant.h"

#include "series/FolderScan.h"
#include "panels/Prandel.h"
#include "panels/Quillet.h"
#include "series/LabelFileNote.h"
#include "series/SeriesThreads.h"
#include "views/Fenwix.h"
#include "window/BrevantDragDrop.h"
#include "window/BrevantInteraction.h"
#include "log/BrevantLog.h"

#include "core/SlotGuard.h"
#include "host/plot/TessaryPlot.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidgetItem>

namespace tessary {

void BrevantClass::_connect_series()
{
    SeriesModel& model = *series_;
    connect(&model, &SeriesModel::openEditsMustEnd, this, [this] { _end_open_strokes(); });
    // The views and the navigation follow the current image, whoever moved it.
    connect(&model, &SeriesModel::currentImageChanged, this, [this] {
        syncNavigationWidgets();
        _show_current_image();
    });
    connect(&model, &SeriesModel::selectedMapChanged, this, [this](const QString& name) {
        Ui_FormLabelPanel* form = label_panel_form.get();
        if (!form) return;
        Prandel* list = form->treeWidget_maps;
        const QList<QTreeWidgetItem*> rows = list->findItems(name, Qt::MatchExactly, 0);
        if (rows.isEmpty() || list->selectedItems().contains(rows.first())) return;
        const QSignalBlocker block(list);
        list->setSelectedItem(list->indexOfTopLevelItem(rows.first()));
    });
    connect(&model, &SeriesModel::saveFolderChanged, this, [this](const QString& folder) {
        if (label_panel_form) label_panel_form->lineEdit_savefolder->setText(folder);
    });
    // A window the user set was set on the series left: a new one whose values are unlike it is not
    // shown through it.
    connect(&model, &SeriesModel::seriesReplaced, this, [this] {
        for (Fenwix* view : existingLabelerViews()) view->startNewSeries();
        syncNavigationWidgets(true);
    });
    connect(&model, &SeriesModel::recordLoaded, this,
            [this](int index) { core::guarded("onImageLoaderThread", [&] { onImageLoaderThread(index); }); });
    connect(&model, &SeriesModel::recordReadAgain, this, [this](int index, const QString& failure) {
        core::guarded("_on_set_reread", [&] { _on_set_reread(index, failure); });
    });
    // A save joined labels saved elsewhere: the image on show shows what its file holds now.
    connect(&model, &SeriesModel::labelsReplaced, this, [this](int index) {
        if (index == series_->currentIndex()) _show_current_image();
    });
    connect(&model, &SeriesModel::recordChanged, this, [this](int index) {
        if (index != series_->currentIndex() || !label_file_note_view) return;
        if (const ImageRecord* record = series_->loadedRecord(index)) {
            const QString text = labelFileStatusText(*record);
            label_file_note_view->setText(text);
            label_file_note_view->setVisible(!text.isEmpty());
        }
    });
    connect(&model, &SeriesModel::loadFinished, this,
            [this] { core::guarded("_on_images_load_finished", [this] { _on_images_load_finished(); }); });
    connectDroppedFolderWalk(*this, model.threads().folderWalk());
}

std::optional<QString> BrevantClass::common_dir() const
{
    return series_->saveFolder();
}

QThread* BrevantClass::imageLoaderThread_img() const
{
    return series_->threads().seriesLoader();
}

void BrevantClass::_end_open_strokes()
{
    for (Fenwix* view : existingLabelerViews())
        if (view->tessary_plot) view->tessary_plot->finishStroke();
}

QString BrevantClass::_discover_mask_fn(const QString& img_fn)
{
    return series_->discoverLabelMapFile(img_fn);
}

void BrevantClass::onImageLoaderThread(int index)
{
    const ImageRecord* record = series_->loadedRecord(index);
    if (!record) return;
    syncNavigationWidgets();
    if (statusbar) statusbar->showMessage(record->readFailed() ? record->load_failure : _loading_progress_text(index + 1));
    if (index == 0) _show_first_set();
}

void BrevantClass::_on_set_reread(int index, const QString& failure)
{
    if (index != series_->currentIndex()) return;
    if (!failure.isEmpty()) {
        if (statusbar) statusbar->showMessage(failure);
        return;
    }
    if (statusbar && statusbar->currentMessage().startsWith(QLatin1String("Loading image "))) statusbar->clearMessage();
    // It arrived: the same move again reads the sets ahead of it, and the views show it.
    _move_to_image(index);
}

void BrevantClass::_after_image_shown(int index)
{
    // Deferred to the next turn of the event loop, so that the user sees the image first: the model
    // then gives back what no longer fits the budget (the reads ahead began with the move).
    QTimer::singleShot(0, this, [this, index] {
        core::guarded("_after_image_shown", [&] { series_->imageShown(index); });
    });
}

}  // namespace tessary
