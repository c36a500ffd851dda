// Showing one image set: the image and its references in the four views with the image's first
// label map over them, the map list, the notes, and the shape and label percentages; storing notes.
#include "window/Brevant.h"
#include "series/LabelFileNote.h"

#include "window/BrevantInteraction.h"
#include "window/BrevantLabelCounts.h"
#include "log/BrevantLog.h"
#include "maps/LabelMapFitting.h"
#include "window/BrevantPanels.h"
#include "window/BrevantViews.h"
#include "panels/Jintor.h"
#include "panels/Quillet.h"
#include "views/Fenwix.h"
#include "core/Errors.h"
#include "core/SlotGuard.h"
#include "host/plot/TessaryPlot.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStatusBar>

namespace tessary {

namespace {

// Notes "category@text": the category before the first "@", the text after it. Notes without "@"
// are all text, of the category "Good".
struct SplitNotes {
    QString category;
    QString text;
    bool hasCategory;
};

SplitNotes splitNotes(const QString& notes)
{
    const qsizetype at = notes.indexOf(QLatin1Char('@'));
    if (at < 0) return {QStringLiteral("Good"), notes, false};
    return {notes.left(at), notes.mid(at + 1), true};
}

}  // namespace

// Notes can be typed only for an image that is shown: typed while the current image is still being
// read (or for one that could not be read), they would belong to no image and be lost.
void setNotesEditable(BrevantClass& window, bool editable)
{
    if (Ui_Jintor* toolbox = window.toolbox_form.get()) toolbox->plainTextEdit_notes->setReadOnly(!editable);
}

void showImageNotes(BrevantClass& window, const QString& notes)
{
    const SplitNotes split = splitNotes(notes);
    if (QComboBox* category = notesCategoryBox(window)) {
        const QSignalBlocker block(category);
        category->setCurrentText(split.category);
    }
    if (Ui_Jintor* toolbox = window.toolbox_form.get()) {
        const QSignalBlocker block(toolbox->plainTextEdit_notes);
        toolbox->plainTextEdit_notes->setPlainText(split.text);
    }
}

core::LabelColorTable BrevantClass::_get_label_colors()
{
    return core::LabelColorTable::fromLabels(label_list);
}

void BrevantClass::_set_label_image_on_plot(host::TessaryPlot* plot, const core::NdArray& label_data,
                                            const std::optional<core::NdArray>& reference_image,
                                            const host::LabelEdit* prev)
{
    const std::optional<SpatialShape> expected = _spatial_shape(reference_image);
    if (!expected || label_data.shape() != core::NdArray::Shape{expected->first, expected->second}) {
        plot->setLabelImageData(std::nullopt);
        return;
    }
    plot->setLabelImageData(label_data, prev ? *prev : host::LabelEdit());
}

void showLabelFileStatus(BrevantClass& window, const ImageRecord& record)
{
    const QString text = labelFileStatusText(record);
    if (window.label_file_note_view) {
        window.label_file_note_view->setText(text);
        window.label_file_note_view->setVisible(!text.isEmpty());
    }
    // Said on the status bar as well, where the user looks after a load or a step.
    if (window.statusbar && !text.isEmpty()) window.statusbar->showMessage(text);
}

void BrevantClass::_show_current_image()
{
    const int index = series_->currentIndex();
    if (index >= 0) updateImageShow(index);
}

void BrevantClass::updateImageShow(int idx)
{
    if (series_->loadedImageCount() == 0) return;
    const auto reportFailure = [this](const QString& message) {
        if (statusbar) statusbar->showMessage(QStringLiteral("Error updating image: ") + message, 3000);
        clearViews(existingLabelerViews());
    };
    core::guarded("updateImageShow", [&] {
        if (!label_panel_form || !toolbox_form) throw core::AttributeError("the panels are not set up yet");
        const ImageRecord* record = series_->loadedRecord(idx);
        if (!record) throw core::ValueError(QStringLiteral("image index %1 is out of range").arg(idx).toStdString());
        if (record->pixels_released && !record->readFailed()) {
            // Being read off the GUI thread (the model's move started it) and shown when it arrives;
            // the views keep the image they show, and their edits are refused meanwhile (its maps are
            // not the current image's).
            setNotesEditable(*this, false);
            if (statusbar) statusbar->showMessage(QStringLiteral("Loading image %1 ...").arg(idx + 1));
            return;
        }
        if (record->readFailed()) {
            // Nothing to show or label: empty views, not a blank picture that looks like the image.
            {
                const QSignalBlocker block(label_panel_form->treeWidget_maps);
                label_panel_form->treeWidget_maps->setListData({});
            }
            showImageNotes(*this, QString());
            setNotesEditable(*this, false);
            if (status_data_shape) status_data_shape->setText(QString());
            if (status_label_percent) status_label_percent->setText(QString());
            clearViews(existingLabelerViews());
            if (statusbar) statusbar->showMessage(record->load_failure);
            _after_image_shown(idx);
            return;
        }
        // What was said about the image shown before does not hold for this one.
        if (statusbar && statusbar->currentMessage().startsWith(QLatin1String("Could not read"))) statusbar->clearMessage();
        const QStringList map_names = record->mask.keys();
        if (map_names.isEmpty()) throw core::ValueError("the image has no label map");
        // The model's selected map (the first one on arriving at an image: what was selected on the
        // last visit is not remembered); an image other than the current one shows its first.
        QString shownMap = idx == series_->currentIndex() ? series_->selectedMap() : QString();
        if (!record->mask.contains(shownMap)) shownMap = map_names.first();

        Prandel* mapList = label_panel_form->treeWidget_maps;
        {
            const QSignalBlocker block(mapList);
            mapList->setListData(map_names);
            mapList->setSelectedItem(static_cast<int>(map_names.indexOf(shownMap)));
        }

        showImageNotes(*this, record->notes);
        setNotesEditable(*this, true);

        const core::NdArray& image = record->img;
        const SpatialShape shape = *_spatial_shape(image);
        const core::NdArray label = *record->mask.find(shownMap);

        if (!widget_labeler_a) throw core::AttributeError("the labeler views are not set up yet");
        showOnPlot(*this, widget_labeler_a->tessary_plot, image, label);

        const LabelCounts counts = labelCountsOf(*this).countsOf(label);
        if (status_data_shape)
            status_data_shape->setText(QStringLiteral("Shape: %1 x %2").arg(shape.first).arg(shape.second));
        const QString percentages = labelPercentText(counts);
        if (status_label_percent) status_label_percent->setText(percentages);

        const std::pair<Fenwix*, const std::optional<core::NdArray>*> references[] = {
            {widget_labeler_b, &record->ref1}, {widget_labeler_c, &record->ref2}, {widget_labeler_d, &record->ref3}};
        for (const auto& [view, reference] : references) {
            if (!view || !view->isVisible()) continue;
            showOnPlot(*this, view->tessary_plot, *reference, label);
        }
        showLabelFileStatus(*this, *record);
        _after_image_shown(idx);
    }, reportFailure);
}

void BrevantClass::onLabelNotesChanged()
{
    const int i = series_->currentIndex();
    const ImageRecord* record = series_->usableRecord(i);
    if (!record || !toolbox_form) return;
    const QString text = toolbox_form->plainTextEdit_notes->toPlainText();
    QString value = text;
    if (const QComboBox* category = notesCategoryBox(*this)) {
        if (!category->currentText().isEmpty()) value = category->currentText() + QLatin1Char('@') + text;
    } else {
        // Without the category box the stored category stays as it was, and a text holding "@"
        // gets the default category in front so that it reads back as typed.
        const SplitNotes stored = splitNotes(record->notes);
        if (stored.hasCategory) value = stored.category + QLatin1Char('@') + text;
        else if (text.contains(QLatin1Char('@'))) value = QStringLiteral("Good@") + text;
    }
    series_->setNotes(i, value);
    core::logDebug(lcBrevant(), "Updated notes for image %d", i + 1);
}

}  // namespace tessary
