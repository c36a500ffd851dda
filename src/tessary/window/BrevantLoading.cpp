// The file road into the window: the load dialog, preparing a series (expanding folders, pairing
// references and label maps, discovering label-map files), and the series loader, which reads every
// set off the GUI thread; the first set arriving moves the series to it.
#include "window/Brevant.h"
#include "window/BrevantViews.h"

#include "window/BrevantDragDrop.h"
#include "window/BrevantInteraction.h"
#include "log/BrevantLog.h"
#include "window/LoadCancelled.h"
#include "maps/LabelMapFitting.h"
#include "series/LoaderSettings.h"
#include "dialogs/DialogCustomLoader/gastrel.h"
#include "dialogs/DialogLoadImg/Dorvel.h"
#include "series/ImageSetReader.h"
#include "series/LoaderSetReaders.h"
#include "panels/Quillet.h"
#include "views/Fenwix.h"
#include "core/Errors.h"
#include "core/Prompts.h"
#include "core/SlotGuard.h"
#include "graphics/dock/Dock.h"
#include "graphics/plot/ViewBox.h"
#include "host/fileio/FileIO.h"
#include "host/plot/TessaryPlot.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStatusBar>

#include <algorithm>
#include <array>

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
    series_->clear();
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
    SeriesLists lists{img_paths, {ref1_paths, ref2_paths, ref3_paths}, mask_paths, mask_pairing};
    lists.imageFiles = imageFileRuleFor(data_loader_settings.get());
    return _install_prepared_series(prepareSeries(lists, std::nullopt));
}

bool BrevantClass::_install_prepared_series(PreparedSeries prepared)
{
    const PairedSeries& paired = prepared.paired;
    if (!paired.refusal.isEmpty()) {
        refuseWithWarning(this, paired.refusal);
        showStatus(statusbar, paired.refusal, kMessageMs);
        return false;
    }
    if (paired.records.empty()) {
        showStatus(statusbar, QStringLiteral("No supported image files found."), kMessageMs);
        return false;
    }
    if (!_settle_unsaved_changes(Leaving::Series))
        throw core::ValueError("The new images were not loaded: the current images keep their unsaved changes.");
    for (const QString& mismatch : paired.mismatches) core::logWarning(lcBrevant(), "%s", mismatch);
    const std::array<bool, 3> referencesGiven = paired.referencesGiven;
    // The navigation follows the new series (seriesReplaced); its first set arriving moves to it.
    series_->installPreparedSeries(std::move(prepared));

    graphics::Dock* const docks[] = {dock_b, dock_c, dock_d};
    for (std::size_t k = 0; k < 3; ++k)
        if (docks[k]) docks[k]->setVisible(referencesGiven[k]);

    // The views let go of the series left before the new one is read: its pixels are freed first,
    // so loading over a shown set needs no more memory than loading into an empty window.
    clearViews(existingLabelerViews());
    loadImages();
    return true;
}

QString BrevantClass::_loading_progress_text(int loaded) const
{
    QString text = QStringLiteral("Loading images... %1 /%2").arg(loaded).arg(series_->imageCount());
    if (!series_->notice().isEmpty()) text += QLatin1Char(' ') + series_->notice();
    return text;
}

QString BrevantClass::_loading_finished_text() const
{
    QString text = QStringLiteral("Loading images... Finished!");
    const std::vector<ImageRecord>& records = series_->records();
    const auto failed = std::count_if(records.begin(), records.end(), [](const ImageRecord& record) { return record.readFailed(); });
    const auto unreadableMaps = std::count_if(records.begin(), records.end(), [](const ImageRecord& record) {
        return record.usable() && !record.label_file_problem.isEmpty();
    });
    if (failed > 0) text += QStringLiteral(" Could not read %1 of %2 images.").arg(failed).arg(records.size());
    if (unreadableMaps > 0) text += QStringLiteral(" Could not read %1 label-map file(s).").arg(unreadableMaps);
    if (!series_->notice().isEmpty()) text += QLatin1Char(' ') + series_->notice();
    return text;
}

void BrevantClass::loadImages()
{
    core::guarded("loadImages", [this] {
        showStatus(statusbar, _loading_progress_text(1));
        if (series_->imageCount() == 0) throw core::ValueError("list index out of range");
        // The chosen loaders read every set of the series, the first among them, on the loader
        // thread, and any set again after it gave its pixels back. A loader function that cannot be
        // found fails the load here, before anything is read.
        series_->loadSeries(loaderSetReaders(data_loader_settings, extension_name));
    }, [this](const QString& message) { _fail_load(message); });
}

void BrevantClass::_show_first_set()
{
    core::guarded("loadImages", [this] {
        _sync_image_navigation_ui(0);
        for (Fenwix* view : existingLabelerViews())
            if (view->tessary_plot && view->tessary_plot->vb) view->tessary_plot->vb->autoRange();
    }, [this](const QString& message) { _fail_load(message); });
}

void BrevantClass::_fail_load(const QString& message)
{
    core::logError(lcBrevant(), "Error loading images: %s", message);
    showStatus(statusbar, QStringLiteral("Error loading images: ") + message, kMessageMs);
    // The navigation empties with the series (seriesReplaced).
    _reset_loaded_images();
    core::guarded("loadImages", [this] { clearViews(existingLabelerViews()); });
}

void BrevantClass::onLoadImage()
{
    Dorvel dialog(this);
    // The dialog finds and counts the image files the load will take.
    const ImageFileRule imageFiles = imageFileRuleFor(data_loader_settings.get());
    dialog.setImageFileRule(imageFiles);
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
        // Folder scans and file selections pair with the images by name, list files by line.
        const auto pairing = [](bool byName) { return byName ? PartnerPairing::ByName : PartnerPairing::ByPosition; };
        const PartnerPairing references = pairing(selection.selected_ref_by_name);
        _install_prepared_series(prepareSeries({*selection.selected_img,
                                                {selection.selected_ref1, selection.selected_ref2, selection.selected_ref3},
                                                selection.selected_lmp, pairing(selection.selected_lmp_by_name),
                                                {references, references, references}, imageFiles},
                                               std::nullopt));
    } catch (const LoadCancelled&) {
        reportLoadCancelled(*this);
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
