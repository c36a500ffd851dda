// Moving through the loaded series: previous and next, the index spin box and the file combo box,
// each through the model's move (which settles the unsaved changes of the image being left), and the
// navigation widgets, written in one place from the model.
#include "window/Brevant.h"

#include "window/BrevantInteraction.h"
#include "log/BrevantLog.h"
#include "window/BrevantViews.h"
#include "panels/Quillet.h"
#include "core/SlotGuard.h"

#include <QComboBox>
#include <QFileInfo>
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
    window._move_to_image(target);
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
    if (idx < 0 || !label_panel_form || loadedCount(*this) == 0 || idx == series_->currentIndex()) return;
    // The list already shows the new file: it shows the model's image again when the user must stay.
    if (!_move_to_image(std::min(idx, loadedCount(*this) - 1))) return;
    core::logDebug(lcBrevant(), "Current file changed to: %s", label_panel_form->comboBox_current_fn->currentText());
}

void BrevantClass::onSpinbox_changed(int idx)
{
    if (loadedCount(*this) == 0 || !label_panel_form) return;
    idx = std::max(1, std::min(idx, loadedCount(*this)));
    // The box already names the new image (perhaps one past those loaded so far): it shows the
    // model's image again, also when the user must stay.
    if (!_move_to_image(idx - 1)) return;
    core::logDebug(lcBrevant(), "Current image file name: %s", label_panel_form->comboBox_current_fn->currentText());
}

bool BrevantClass::_move_to_image(int index)
{
    const bool again = index == series_->currentIndex();
    const bool moved = series_->moveToImage(index, _leave_policy());
    // A move elsewhere reached the views and the navigation through currentImageChanged. The same
    // image is shown anew (its pixels may just have arrived); a refused move leaves the boxes naming
    // where the user wanted to go, or the box named an image past those loaded: they show the
    // model's image again.
    if (moved && !again) return true;
    if (moved) _show_current_image();
    syncNavigationWidgets();
    return moved;
}

void BrevantClass::_schedule_image_display(std::optional<int> index)
{
    const int shown = index ? *index : std::max(0, series_->currentIndex());
    QTimer::singleShot(0, this, [this, shown] {
        core::guarded("_schedule_image_display", [this, shown] {
            // A later move has made another image current: showing this one would leave the views
            // on an image other than the one painting and saving address.
            if (series_->currentIndex() != shown) return;
            _show_current_image();
        });
    });
}

void BrevantClass::_sync_image_navigation_ui(int show_index)
{
    if (!label_panel_form || !series_->loadedRecord(show_index)) return;
    if (!_move_to_image(show_index)) return;
    _schedule_image_display(show_index);
}

void BrevantClass::syncNavigationWidgets(bool rebuild)
{
    Ui_FormLabelPanel* form = label_panel_form.get();
    if (!form) return;
    const int count = series_->imageCount();
    const int loaded = loadedCount(*this);
    const int current = series_->currentIndex();
    form->spinBox_total->setValue(count);
    {
        // Only the images read so far can be chosen.
        const QSignalBlocker block(form->spinBox_current_idx);
        if (count == 0) form->spinBox_current_idx->setRange(0, 0);
        else form->spinBox_current_idx->setRange(1, std::max(1, loaded));
        form->spinBox_current_idx->setValue(current >= 0 ? current + 1 : 1);
    }
    QComboBox* files = form->comboBox_current_fn;
    const QSignalBlocker block(files);
    if (rebuild || files->count() > loaded) files->clear();
    for (int i = files->count(); i < loaded; ++i)
        files->addItem(QFileInfo(series_->records()[static_cast<std::size_t>(i)].img_fn).fileName());
    files->setCurrentIndex(current < files->count() ? current : -1);
    const ImageRecord* shown = series_->loadedRecord(current);
    files->setToolTip(shown ? shown->img_fn : QString());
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
        syncNavigationWidgets();
        showLabelFileStatus(*this, *shown);
        return;
    }
    _sync_image_navigation_ui(index);
}

}  // namespace tessary
