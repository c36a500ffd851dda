// Saving from the window: the save folder chosen, the "Save as..." button, and what a save of the
// model's said shown on the status bar (and in a "Warning" box where the user must see it).
#include "window/Brevant.h"

#include "panels/Quillet.h"
#include "log/BrevantLog.h"

#include "core/Errors.h"
#include "core/Prompts.h"

#include <QStatusBar>

#include <algorithm>

namespace tessary {

// Asks the user how to settle labels of the image saved elsewhere; none: not now.
static std::optional<MergeChoice> askHowToReconcile(QWidget* parent, const ReconcileQuestion& question)
{
    QString text;
    if (question.related) {
        QStringList what;
        if (question.conflictPixels > 0)
            what.append(QStringLiteral("%1 pixel(s) of %2 were labelled differently there")
                            .arg(question.conflictPixels)
                            .arg(question.conflictMaps.join(QStringLiteral(", "))));
        else if (!question.conflictMaps.isEmpty())
            what.append(QStringLiteral("the map(s) %1 were removed on one side and changed on the other")
                            .arg(question.conflictMaps.join(QStringLiteral(", "))));
        if (question.notesConflict) what.append(QStringLiteral("the notes were changed there too"));
        text = QStringLiteral("The labels of %1 were saved in %2 since this window read them (by another window or "
                              "program). Their changes elsewhere are joined to yours, but %3.")
                   .arg(question.image, question.path, what.join(QStringLiteral(", and ")));
    } else {
        text = QStringLiteral("%1 holds other labels of %2, which this window did not read (saved by another window, "
                              "another day or another program).")
                   .arg(question.path, question.image);
    }
    text += QStringLiteral("\n\nKeep mine: your labels win (the file is kept as a copy first). Take theirs: the saved "
                           "labels win. Keep both: the saved maps are added beside yours under other names.");
    const int chosen = core::prompts().choice(parent, QStringLiteral("Labels saved elsewhere"), text,
                                              {QStringLiteral("Keep mine"), QStringLiteral("Take theirs"),
                                               QStringLiteral("Keep both")});
    switch (chosen) {
    case 0: return MergeChoice::KeepMine;
    case 1: return MergeChoice::TakeTheirs;
    case 2: return MergeChoice::KeepBoth;
    default: return std::nullopt;
    }
}

void BrevantClass::onSelectSaveFolder()
{
    const QString folder = core::prompts().existingDirectory(this, QStringLiteral("Select the folder to save the labels"),
                                                             series_->saveFolder().value_or(QString()));
    if (folder.isEmpty()) return;
    const std::vector<int> reread = series_->chooseSaveFolder(folder);
    core::logDebug(lcBrevant(), "Selected save folder: %s", folder);
    // The labels saved there earlier for the image on show are shown at once.
    // (read off the GUI thread when a loader function reads them: the same move again starts it).
    if (std::find(reread.begin(), reread.end(), series_->currentIndex()) != reread.end()) _move_to_image(series_->currentIndex());
}

void BrevantClass::onSaveCurrentMap(bool isSaveVrk)
{
    const int index = series_->currentIndex();
    if (!label_panel_form || !series_->loadedRecord(index)) return;
    saveLabelMapsOf(index, isSaveVrk);
}

void BrevantClass::saveLabelMapsOf(int index, bool isSaveVrk)
{
    if (!label_panel_form || !series_->loadedRecord(index)) return;
    SaveRequest request;
    const bool hostFormat = label_panel_form->radioButton_vrk->text() == QLatin1String(".vrk");
    request.form = !isSaveVrk ? LabelMapFileForm::Tiff : hostFormat ? LabelMapFileForm::Vrk : LabelMapFileForm::Json;
    request.colors = _get_label_colors();
    request.labels = label_list;
    request.decide = [this](const ReconcileQuestion& question) { return askHowToReconcile(this, question); };
    const SaveResult result = series_->saveLabelMaps(index, request);
    if (result.outcome == SaveResult::Outcome::Refused) {
        if (!result.warning.isEmpty()) refuseWithWarning(this, result.warning);
        throw core::ValueError(result.message.toStdString());
    }
    if (statusbar) statusbar->showMessage(result.message, 3000);
}

void BrevantClass::onSaveLabelMapsNow()
{
    if (!label_panel_form) return;
    const int index = series_->currentIndex();
    if (!series_->loadedRecord(index)) {
        if (statusbar) statusbar->showMessage(QStringLiteral("No images loaded."), 3000);
        return;
    }
    if (!series_->saveFolder()) onSelectSaveFolder();
    if (!series_->saveFolder()) return;
    // A stroke under way is part of what the user sees: it is saved whole.
    series_->endOpenEdits();
    try {
        saveLabelMapsOf(index, label_panel_form->radioButton_vrk->isChecked());
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Saving failed: ") + QString::fromUtf8(e.what());
        if (statusbar) statusbar->showMessage(message, 3000);
        core::logError(lcBrevant(), "%s", message);
    }
}

}  // namespace tessary
