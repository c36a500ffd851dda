// Nothing unsaved is lost on leaving an image: before the shown image changes (the model's move asks
// the window's leave policy), a new series replaces the loaded one, or the window closes, images with
// unsaved changes are autosaved, or the user is asked (Save / Discard / Cancel) when autosave is off;
// a failed save keeps the user where they are.
#include "window/Brevant.h"

#include "log/BrevantLog.h"
#include "window/LoadCancelled.h"
#include "panels/Quillet.h"
#include "core/Prompts.h"
#include "core/SlotGuard.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPointer>
#include <QStatusBar>

#include <exception>
#include <vector>

namespace tessary {

namespace {

QString imageName(const BrevantClass& window, int index)
{
    const ImageRecord* record = window.series().loadedRecord(index);
    const QString name = record ? record->img_fn : QString();
    return name.isEmpty() ? QStringLiteral("image %1").arg(index + 1) : QFileInfo(name).fileName();
}

// Saves each image in the form the panel's radio buttons choose. On the first failure the status
// bar and the log say why, and false is returned.
bool saveAll(BrevantClass& window, const std::vector<int>& indices, const QString& failurePrefix)
{
    const bool isSaveVrk = window.label_panel_form->radioButton_vrk->isChecked();
    for (int index : indices) {
        try {
            window.saveLabelMapsOf(index, isSaveVrk);
        } catch (const std::exception& e) {
            const QString message = failurePrefix + QString::fromUtf8(e.what());
            if (window.statusbar) window.statusbar->showMessage(message, 3000);
            core::logError(lcBrevant(), "%s", message);
            return false;
        }
    }
    return true;
}

QString questionText(const BrevantClass& window, const std::vector<int>& changed, BrevantClass::Leaving what)
{
    QStringList names;
    for (int index : changed) names.append(imageName(window, index));
    const QString action = what == BrevantClass::Leaving::Window ? QStringLiteral("closing")
                         : what == BrevantClass::Leaving::Series ? QStringLiteral("loading other images")
                                                                 : QStringLiteral("moving to another image");
    return QStringLiteral("The label maps or notes of %1 have unsaved changes. Save them before %2?")
        .arg(names.join(QStringLiteral(", ")), action);
}

// Watches the host's window: when it is about to close, the labeling window settles its unsaved
// changes while the host can still show a box, and keeps the host open if the user cancels.
class HostCloseWatcher : public QObject {
public:
    HostCloseWatcher(BrevantClass* window, QWidget* hostWindow) : QObject(window), window_(window)
    {
        hostWindow->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close || !window_) return QObject::eventFilter(watched, event);
        bool leave = true;
        core::guarded("BrevantClass.hostClose",
                      [&] { leave = window_->_settle_unsaved_changes(BrevantClass::Leaving::Window); });
        if (leave) return false;
        event->ignore();
        return true;
    }

private:
    QPointer<BrevantClass> window_;
};

// Leaving an image for another: the model asks the window, which saves (autosave) or asks the user.
class WindowLeavePolicy final : public LeavePolicy {
public:
    explicit WindowLeavePolicy(BrevantClass& window) : window_(window) {}
    bool settleBeforeLeaving(const std::vector<int>& changed) override
    {
        return window_._settle_changed_images(BrevantClass::Leaving::Image, changed);
    }

private:
    BrevantClass& window_;
};

}  // namespace

bool BrevantClass::_settle_unsaved_changes(Leaving what, int staying)
{
    if (!label_panel_form) return true;
    // A stroke under way belongs to its image: it ends (and marks it) before anything is settled.
    series_->endOpenEdits();
    return _settle_changed_images(what, series_->imagesWithUnsavedChanges(staying));
}

bool BrevantClass::_settle_changed_images(Leaving what, const std::vector<int>& changed)
{
    if (!label_panel_form || changed.empty()) return true;
    if (label_panel_form->checkBox_autosave->isChecked()) {
        const QString prefix = what == Leaving::Window ? QStringLiteral("Autosave failed; the window stays open: ")
                             : what == Leaving::Series ? QStringLiteral("Autosave failed; nothing else was loaded: ")
                                                       : QStringLiteral("Autosave failed; staying on this image: ");
        return saveAll(*this, changed, prefix);
    }
    const QMessageBox::StandardButton answer =
        core::prompts().message(this, QMessageBox::Question, QStringLiteral("Unsaved changes"),
                                questionText(*this, changed, what),
                                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) return saveAll(*this, changed, QStringLiteral("Saving failed: "));
    if (answer != QMessageBox::Discard) {
        // The user keeps the images on screen: a load stops here, and says so instead of failing.
        if (what == Leaving::Series) throw LoadCancelled();
        return false;
    }
    // Also when a series or the window is left: a load or a close can still fail after this, and
    // the images must then not show edits that the user discarded.
    const ImageSetReaders hostReaders = hostImageSetReaders(extension_name);
    for (int index : changed) series_->discardUnsavedChanges(index, hostReaders);
    // Maps a loader function reads come back off the GUI thread: the image on show says it is being
    // read and refuses edits until they arrive (whatever the user does next, should the load fail).
    // Leaving an image, the move itself goes on to the next one.
    const int current = series_->currentIndex();
    const ImageRecord* shown = series_->loadedRecord(current);
    if (what == Leaving::Series && shown && shown->pixels_released) _move_to_image(current);
    core::logDebug(lcBrevant(), "Discarded unsaved changes of %d image(s).", static_cast<int>(changed.size()));
    return true;
}

LeavePolicy& BrevantClass::_leave_policy()
{
    if (!leave_policy_) leave_policy_ = std::make_unique<WindowLeavePolicy>(*this);
    return *leave_policy_;
}

void BrevantClass::closeEvent(QCloseEvent* event)
{
    bool leave = true;
    core::guarded("BrevantClass.closeEvent", [&] { leave = _settle_unsaved_changes(Leaving::Window); });
    if (leave) QMainWindow::closeEvent(event);
    else event->ignore();
}

void BrevantClass::_watch_host_window_close(QWidget* parentWindow)
{
    if (QWidget* host = parentWindow ? parentWindow->window() : nullptr) new HostCloseWatcher(this, host);
}

void BrevantClass::_save_unsaved_on_destroy()
{
    if (!label_panel_form) return;
    series_->endOpenEdits();
    const std::vector<int> changed = series_->imagesWithUnsavedChanges();
    if (changed.empty()) return;
    // Nobody is left to ask or to stay: every image is tried, whatever became of the one before.
    for (int index : changed)
        core::guarded("BrevantClass.~BrevantClass",
                      [&] { saveAll(*this, {index}, QStringLiteral("Could not save on closing: ")); });
}

}  // namespace tessary
