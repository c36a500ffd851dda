// Moving through the loaded series: previous and next, the index spin box and the file combo box
// (each first settles the unsaved changes of the image being left), and the rebuild of these
// widgets after a load.
#include "window/Brevant.h"

#include "window/BrevantInteraction.h"
#include "log/BrevantLog.h"
#include "window/BrevantViews.h"
#include "panels/Quillet.h"
#include "core/SlotGuard.h"

#include <QFileInfo>
#include <QPointer>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>


namespace tessary {

namespace {

int loadedCount(const BrevantClass& window)
{
    return window.series().loadedImageCount();
}

// Moves one image by `step` (-1 or +1). At either end nothing moves, but with autosave on the current
// image is still saved when it has unsaved changes.
void stepImage(BrevantClass& window, int step)
{
    const int target = window.series().currentIndex() + step;
    if (target < 0 || target >= loadedCount(window)) {
        if (window.label_panel_form->checkBox_autosave->isChecked())
            window._settle_unsaved_changes(BrevantClass::Leaving::Image);
        return;
    }
    if (!window._settle_unsaved_changes(BrevantClass::Leaving::Image, target)) return;
    window.series().setCurrentIndex(target);
    window.updateImageShow(target);
}

}  // namespace

void BrevantClass::onPrevImage()
{
    if (!label_panel_form) return;
    stepImage(*this, -1);
}

void BrevantClass::onNextImage()
{
    if (loadedCount(*this) == 0) {
        if (statusbar) statusbar->showMessage(QStringLiteral("No images loaded."), 3000);
        core::logDebug(lcBrevant(), "No images loaded.");
        return;
    }
    if (!label_panel_form) return;
    stepImage(*this, +1);
}

void BrevantClass::oncomboBox_changed(int idx)
{
    if (idx < 0 || !label_panel_form || idx == series_->currentIndex()) return;
    QComboBox* combo = label_panel_form->comboBox_current_fn;
    // The list already shows the new file: it goes back to the shown one when the user must stay.
    if (!_settle_unsaved_changes(Leaving::Image, std::min(idx, loadedCount(*this) - 1))) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(series_->currentIndex());
        return;
    }
    onSpinbox_changed(idx + 1);
    core::logDebug(lcBrevant(), "Current file changed to: %s", combo->currentText());
}

void BrevantClass::onSpinbox_changed(int idx)
{
    if (loadedCount(*this) == 0 || !label_panel_form) return;
    idx = std::max(1, std::min(idx, loadedCount(*this)));
    // The index box already names the new image, while the model still has the shown one: the box
    // goes back to it when the user must stay.
    if (!_settle_unsaved_changes(Leaving::Image, idx - 1)) {
        const QSignalBlocker block(label_panel_form->spinBox_current_idx);
        if (series_->currentIndex() >= 0) label_panel_form->spinBox_current_idx->setValue(series_->currentIndex() + 1);
        return;
    }
    series_->setCurrentIndex(idx - 1);
    {
        // The box may have been typed past the images loaded so far.
        const QSignalBlocker block(label_panel_form->spinBox_current_idx);
        label_panel_form->spinBox_current_idx->setValue(idx);
    }
    updateImageShow(idx - 1);
    core::logDebug(lcBrevant(), "Current image file name: %s", label_panel_form->comboBox_current_fn->currentText());
}

void BrevantClass::_schedule_image_display(std::optional<int> index)
{
    const int shown = index ? *index : std::max(0, series_->currentIndex());
    QTimer::singleShot(0, this, [this, shown] {
        core::guarded("_schedule_image_display", [this, shown] {
            // A later move has made another image current: showing this one would leave the views
            // on an image other than the one painting and saving address.
            if (series_->currentIndex() != shown) return;
            updateImageShow(shown);
        });
    });
}

void BrevantClass::_sync_image_navigation_ui(int show_index)
{
    if (!syncNavigationWidgets(show_index)) return;
    updateImageShow(show_index);
    _schedule_image_display(show_index);
}

bool BrevantClass::syncNavigationWidgets(int show_index)
{
    const int loaded = loadedCount(*this);
    if (loaded == 0 || show_index < 0 || show_index >= loaded || !label_panel_form) return false;
    auto& form = *label_panel_form;
    form.spinBox_total->setValue(series_->imageCount());
    {
        const QSignalBlocker block(form.spinBox_current_idx);
        form.spinBox_current_idx->setRange(1, std::max(1, loaded));
    }
    {
        const QSignalBlocker block(form.comboBox_current_fn);
        form.comboBox_current_fn->clear();
        for (int i = 0; i < loaded; ++i) form.comboBox_current_fn->addItem(QFileInfo(series_->records()[static_cast<std::size_t>(i)].img_fn).fileName());
    }
    series_->setCurrentIndex(show_index);
    // The widgets show the model's current image, also when it did not change.
    {
        const QSignalBlocker block(form.spinBox_current_idx);
        form.spinBox_current_idx->setValue(show_index + 1);
    }
    {
        const QSignalBlocker block(form.comboBox_current_fn);
        form.comboBox_current_fn->setCurrentIndex(show_index);
    }
    form.comboBox_current_fn->setToolTip(series_->records()[static_cast<std::size_t>(show_index)].img_fn);
    return true;
}

void BrevantClass::_on_images_load_finished()
{
    if (statusbar) statusbar->showMessage(_loading_finished_text(), 3000);
    core::logDebug(lcBrevant(), "Loading images finished.");
    if (loadedCount(*this) == 0) return;
    int index = std::max(0, series_->currentIndex());
    if (index >= loadedCount(*this)) index = 0;
    // The image on screen stays as the user has it (zoom, selected map, a stroke under way): only
    // the navigation takes in the whole series.
    const ImageRecord* shown = series_->usableRecord(index);
    if (index == series_->currentIndex() && shown && widget_labeler_a && showsImage(*widget_labeler_a, shown->img)) {
        if (syncNavigationWidgets(index)) showLabelFileStatus(*this, *shown);
        return;
    }
    _sync_image_navigation_ui(index);
}

}  // namespace tessary
