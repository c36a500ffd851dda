// The file road into the window: the load dialog, preparing a series (expanding folders, pairing
// references and label maps, discovering label-map files), reading the first set on the GUI thread,
// and the background loader for the rest.
#include "window/Brevant.h"

#include "window/BrevantDragDrop.h"
#include "window/BrevantInteraction.h"
#include "window/BrevantLog.h"
#include "maps/LabelMapFitting.h"
#include "dialogs/DialogCustomLoader/LoaderSettings.h"
#include "dialogs/DialogCustomLoader/gastrel.h"
#include "dialogs/DialogLoadImg/Dorvel.h"
#include "series/ImageLoaderThread.h"
#include "series/ImageSetReader.h"
#include "series/LoaderSetReaders.h"
#include "panels/Quillet.h"
#include "views/Fenwix.h"
#include "core/Errors.h"
#include "core/Prompts.h"
#include "core/SlotGuard.h"
#include "graphics/dock/Dock.h"
#include "graphics/plot/ViewBox.h"
#include "host/FileIO.h"
#include "host/TessaryPlot.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStatusBar>

#include <algorithm>

namespace tessary {

namespace {

constexpr int kMessageMs = 3000;

void showStatus(QStatusBar* statusbar, const QString& text, int timeout = 0)
{
    if (statusbar) statusbar->showMessage(text, timeout);
}

}  // namespace

void BrevantClass::_reset_loaded_images()
{
    // Sets still on their way belong to the series being dropped: they must never join the next one.
    retireImageLoader(imageLoaderThread_img, this);
    _retire_set_reads();
    series_readers.reset();
    image_records.clear();
    decoded_sets.reset(0);
    series_notice.clear();
    series_root.clear();
}

bool BrevantClass::_prepare_and_load_file_lists(const QStringList& img_paths,
                                                const std::optional<QStringList>& ref1_paths,
                                                const std::optional<QStringList>& ref2_paths,
                                                const std::optional<QStringList>& ref3_paths,
                                                const std::optional<QStringList>& mask_paths,
                                                LabelMapPairing mask_pairing)
{
    // Discovery waits for the unsaved changes to be settled: a save then may write the very files
    // it looks for.
    return _install_prepared_series(
        prepareSeries({img_paths, {ref1_paths, ref2_paths, ref3_paths}, mask_paths, mask_pairing}, std::nullopt));
}

bool BrevantClass::_install_prepared_series(PreparedSeries prepared)
{
    PairedSeries& paired = prepared.paired;
    if (!paired.refusal.isEmpty()) {
        refuseWithWarning(this, paired.refusal);
        showStatus(statusbar, paired.refusal, kMessageMs);
        return false;
    }
    if (paired.records.empty()) {
        showStatus(statusbar, QStringLiteral("No supported image files found."), kMessageMs);
        return false;
    }
    const QStringList& images = prepared.images;
    if (!_settle_unsaved_changes(Leaving::Series))
        throw core::ValueError("The new images were not loaded: the current images keep their unsaved changes.");
    const QString saveFolder = chosen_save_folder.value_or(prepared.root);

    _reset_loaded_images();
    image_records = std::move(paired.records);
    series_root = prepared.root;
    // An image without a label-map entry has its file looked for where saving puts it. A discovery
    // made before the save folder changed, or before a save (settling the changes above is one),
    // may miss a file: it is made again.
    if (!prepared.discovered || prepared.search != _label_map_search()) prepared.discovered = _discover_mask_fns(images);
    for (std::size_t i = 0; i < image_records.size(); ++i)
        if (image_records[i].mask_fn.isEmpty())
            image_records[i].mask_fn = prepared.discovered->at(static_cast<qsizetype>(i));
    common_dir = saveFolder;
    series_notice = paired.mismatches.join(QLatin1Char(' '));
    for (const QString& mismatch : paired.mismatches) core::logWarning(lcBrevant(), "%s", mismatch);

    const int count = static_cast<int>(images.size());
    if (Ui_FormLabelPanel* form = label_panel_form.get()) {
        form->lineEdit_savefolder->setText(saveFolder);
        form->spinBox_total->setValue(count);
        const bool indexBlocked = form->spinBox_current_idx->blockSignals(true);
        form->spinBox_current_idx->setRange(1, count);
        form->spinBox_current_idx->setValue(1);
        form->spinBox_current_idx->blockSignals(indexBlocked);
        const bool comboBlocked = form->comboBox_current_fn->blockSignals(true);
        form->comboBox_current_fn->clear();
        form->comboBox_current_fn->blockSignals(comboBlocked);
    }
    graphics::Dock* const docks[] = {dock_b, dock_c, dock_d};
    for (std::size_t k = 0; k < 3; ++k)
        if (docks[k]) docks[k]->setVisible(paired.referencesGiven[k]);

    loadImages();
    return true;
}

QString BrevantClass::_loading_progress_text(int loaded) const
{
    QString text = QStringLiteral("Loading images... %1 /%2").arg(loaded).arg(image_records.size());
    if (!series_notice.isEmpty()) text += QLatin1Char(' ') + series_notice;
    return text;
}

QString BrevantClass::_loading_finished_text() const
{
    QString text = QStringLiteral("Loading images... Finished!");
    const auto failed = std::count_if(image_records.begin(), image_records.end(),
                                      [](const ImageRecord& record) { return record.readFailed(); });
    const auto unreadableMaps = std::count_if(image_records.begin(), image_records.end(), [](const ImageRecord& record) {
        return record.usable() && !record.label_file_problem.isEmpty();
    });
    if (failed > 0) text += QStringLiteral(" Could not read %1 of %2 images.").arg(failed).arg(image_records.size());
    if (unreadableMaps > 0) text += QStringLiteral(" Could not read %1 label-map file(s).").arg(unreadableMaps);
    if (!series_notice.isEmpty()) text += QLatin1Char(' ') + series_notice;
    return text;
}

void BrevantClass::loadImages()
{
    const bool loaded = core::guarded("loadImages", [this] {
        retireImageLoader(imageLoaderThread_img, this);
        showStatus(statusbar, _loading_progress_text(1));
        if (image_records.empty()) throw core::ValueError("list index out of range");

        // The chosen loaders read every set of the series: this one here, the others on the loader thread.
        const ImageSetReaders readers = loaderSetReaders(data_loader_settings, extension_name);
        // The same readers read a set again after it gave its pixels back.
        _retire_set_reads();
        series_readers = readers;
        decoded_sets.reset(image_records.size());
        ImageRecord& first = image_records.front();
        readImageSet(first, readers);
        if (!first.load_failure.isEmpty()) core::logError(lcBrevant(), "%s", first.load_failure);

        _sync_image_navigation_ui(0);
        for (Fenwix* view : existingLabelerViews())
            if (view->tessary_plot && view->tessary_plot->vb) view->tessary_plot->vb->autoRange();

        // The rest, each as a record of its own paths: the loader cannot pair them otherwise.
        std::vector<ImageRecord> rest;
        rest.reserve(image_records.size() - 1);
        for (auto it = image_records.begin() + 1; it != image_records.end(); ++it) {
            ImageRecord paths;
            paths.img_fn = it->img_fn;
            paths.ref1_fn = it->ref1_fn;
            paths.ref2_fn = it->ref2_fn;
            paths.ref3_fn = it->ref3_fn;
            paths.mask_fn = it->mask_fn;
            rest.push_back(std::move(paths));
        }
        auto* loader = new ImageLoaderThread(std::move(rest), readers);
        // Owned by the window: destroying the window stops the loader and waits for it.
        loader->setParent(this);
        imageLoaderThread_img = loader;
        const std::uint64_t serial = loader->serial();
        // Deliveries queued by a loader that has since been replaced are dropped here.
        auto isCurrent = [this, serial] {
            const auto* current = qobject_cast<const ImageLoaderThread*>(imageLoaderThread_img.data());
            return current && current->serial() == serial;
        };
        // A few sets on their way at a time: the loader never runs far ahead of what the window has
        // taken (and given back beyond the budget), so the event queue holds no series of pixels.
        loader->limitUndelivered(2);
        connect(loader, &ImageLoaderThread::images_loaded, this,
                [this, isCurrent, loader](int index, const ImageRecord& set) {
                    if (!isCurrent()) return;
                    core::guarded("onImageLoaderThread", [&] { onImageLoaderThread(index, set); });
                    loader->acknowledgeDelivery();
                });
        connect(loader, &ImageLoaderThread::load_finished, this, [this, isCurrent] {
            if (isCurrent()) core::guarded("_on_images_load_finished", [this] { _on_images_load_finished(); });
        });
        loader->start();
    }, [this](const QString& message) {
        core::logError(lcBrevant(), "Error loading images: %s", message);
        showStatus(statusbar, QStringLiteral("Error loading images: ") + message, kMessageMs);
    });
    if (loaded) return;

    _reset_loaded_images();
    core::guarded("loadImages", [this] {
        if (Ui_FormLabelPanel* form = label_panel_form.get()) {
            form->spinBox_total->setValue(0);
            form->spinBox_current_idx->setRange(0, 0);
            form->comboBox_current_fn->clear();
        }
        const std::vector<Fenwix*> views = existingLabelerViews();
        for (Fenwix* view : views)
            if (view->tessary_plot) view->tessary_plot->clear();
        for (Fenwix* view : views)
            if (view->tessary_plot) view->tessary_plot->setLabelImageData(std::nullopt);
    });
}

void BrevantClass::onImageLoaderThread(int index, ImageRecord set)
{
    const auto position = static_cast<std::size_t>(index) + 1;
    // The set must land on its own record: anything else would give one image another's labels.
    if (index < 0 || position >= image_records.size() || image_records[position].img_fn != set.img_fn ||
        image_records[position].loaded)
        throw core::ValueError(QStringLiteral("loaded set %1 (%2) does not belong to this series")
                                   .arg(index + 2)
                                   .arg(set.img_fn)
                                   .toStdString());
    ImageRecord& record = image_records[position];
    record = std::move(set);
    // Every set is read and checked; only what fits the budget keeps its pixels.
    _fit_decoded_sets(currentImageIndex(*this));

    if (Ui_FormLabelPanel* form = label_panel_form.get()) {
        form->spinBox_total->setValue(static_cast<int>(image_records.size()));
        const bool indexBlocked = form->spinBox_current_idx->blockSignals(true);
        form->spinBox_current_idx->setRange(1, loadedImageCount());
        form->spinBox_current_idx->blockSignals(indexBlocked);
        const bool comboBlocked = form->comboBox_current_fn->blockSignals(true);
        form->comboBox_current_fn->addItem(record.img_fn.mid(record.img_fn.lastIndexOf(QLatin1Char('/')) + 1));
        form->comboBox_current_fn->blockSignals(comboBlocked);
    }
    showStatus(statusbar, record.readFailed() ? record.load_failure : _loading_progress_text(index + 2));
}

void BrevantClass::onLoadImage()
{
    Dorvel dialog(this);
    if (core::prompts().execDialog(&dialog) != QDialog::Accepted) return;
    if (!dialog.selected_img) {
        // OK (or Enter) before any image source was filled: nothing to load, and the series on
        // screen, with its labels, stays.
        showStatus(statusbar, QStringLiteral("No images chosen: nothing loaded."), kMessageMs);
        return;
    }
    // This load replaces whatever a folder walk still running would have loaded.
    cancelDroppedFolderWalk(*this);
    const LoadSelection selection = dialog;
    try {
        _prepare_and_load_file_lists(*selection.selected_img, selection.selected_ref1, selection.selected_ref2,
                                     selection.selected_ref3, selection.selected_lmp,
                                     selection.selected_lmp_by_name ? LabelMapPairing::ByName : LabelMapPairing::ByPosition);
    } catch (const std::exception& e) {
        // Only the preparation can fail here (the first set reports its own failures); nothing of the
        // earlier series has been touched by then.
        const QString message = QString::fromUtf8(e.what());
        core::logError(lcBrevant(), "Error loading images: %s", message);
        showStatus(statusbar, QStringLiteral("Error loading images: ") + message, kMessageMs);
    }
    core::logDebug(lcBrevant(), "Loading images...");
}

void BrevantClass::onLoadSetting()
{
    // The dialog cannot open without its loader folder (no home folder, a file in the way ...): the
    // user is told why, not only the log.
    core::guarded("onLoadSetting", [this] {
        std::optional<LoaderSettings> current;
        if (data_loader_settings) current = *data_loader_settings;
        Gastrel dialog(this, current);
        if (core::prompts().execDialog(&dialog) != QDialog::Accepted) return;
        std::optional<LoaderSettings> chosen = dialog.get_loader_settings();
        data_loader_settings = chosen ? std::make_shared<LoaderSettings>(std::move(*chosen)) : nullptr;
    }, [this](const QString& message) {
        core::logError(lcBrevant(), "Loader settings failed: %s", message);
        core::warningBox(this, QStringLiteral("Warning"), QStringLiteral("Loader settings failed:\n") + message);
    });
}

}  // namespace tessary
