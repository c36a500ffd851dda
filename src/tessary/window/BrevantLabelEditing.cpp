// Labels and label maps: the painting label, the label list and its colours, and the current
// image's label maps (select, add, delete) with the views following.
#include "window/Brevant.h"

#include "window/BrevantInteraction.h"
#include "window/BrevantLabelCounts.h"
#include "window/BrevantStatusPacing.h"
#include "log/BrevantLog.h"
#include "panels/Opheld.h"
#include "panels/Prandel.h"
#include "panels/Quillet.h"
#include "views/Fenwix.h"
#include "panels/Wendrix/Zorbel.h"
#include "core/Prompts.h"
#include "host/plot/TessaryPlot.h"

namespace tessary {

namespace {

// Shows `map` on the four views, each over its own image at the current index (a view whose image
// is missing or of another shape shows no overlay), and its label percentages on the status bar.
void showMapOnViews(BrevantClass& window, const core::NdArray& map)
{
    const int i = window.series().currentIndex();
    for (const LetteredView& v : letteredViews(window))
        window._set_label_image_on_plot(v.view->tessary_plot, map, viewImageAt(window, v.letter, i));
    if (map.size() > 0) labelPercentTextOf(window).showNow(labelPercentText(labelCountsOf(window).countsOf(map)));
}

void sendLabelColors(BrevantClass& window)
{
    const core::LabelColorTable colors = window._get_label_colors();
    for (const LetteredView& v : letteredViews(window)) v.view->tessary_plot->setLabelColors(colors);
}

// Makes the current image's map `name` fit its image and shows it; false when there is no such map.
bool normaliseAndShow(BrevantClass& window, const QString& name)
{
    SeriesModel& series = window.series();
    const core::NdArray* map = series.fitMapToImage(series.currentIndex(), name);
    if (!map) return false;
    series.selectMap(name);
    showMapOnViews(window, *map);
    return true;
}

}  // namespace

void BrevantClass::onLabelSelectionChanged(int data_idx)
{
    const int value = data_idx + 1;
    for (const LetteredView& v : letteredViews(*this)) v.view->tessary_plot->setCurrentColorIndex(value);
    core::logDebug(lcBrevant(), "Selected label index: %d", value);
}

void BrevantClass::onLabelListChanged(int idx, const core::LabelList& data)
{
    label_list = data;
    core::logDebug(lcBrevant(), "Modified label: %d", idx);
    if (label_panel_form) label_panel_form->treeWidget_labels->setSelectedItem(idx);
    sendLabelColors(*this);
}

void BrevantClass::onMapSelectionChanged(const QString& selected_name)
{
    if (series_->loadedImageCount() == 0) return;
    if (!normaliseAndShow(*this, selected_name)) return;
    core::logDebug(lcBrevant(), "Selected map name: %s", selected_name);
}

void BrevantClass::onMapItemDeleted(const QStringList&, const QString& itemName)
{
    if (!series_->removeMap(series_->currentIndex(), itemName)) return;
    // The list selects a remaining row next and reports it (onMapSelectionChanged); until then the
    // model has already moved off the deleted map.
    normaliseAndShow(*this, series_->selectedMap());
    core::logInfo(lcBrevant(), "Map item deleted: %s", itemName);
}

void BrevantClass::onAddLabelMap()
{
    if (series_->loadedImageCount() == 0) {
        refuseWithWarning(this, QStringLiteral("No image loaded. Please load an image first."));
        return;
    }
    const int index = series_->currentIndex();
    if (const ImageRecord* failed = series_->loadedRecord(index); failed && failed->readFailed()) {
        refuseWithWarning(this, failed->load_failure + QStringLiteral(". No label map can be added to it."));
        return;
    }
    const std::optional<QString> name =
        core::prompts().text(this, QStringLiteral("Add Label Map"), QStringLiteral("Enter the label map name:"));
    if (!name) return;
    // The image the map joins: the one current when the name was asked for, if it still is.
    const ImageRecord* record = series_->usableRecord(index);
    if (!record || index != series_->currentIndex()) return;
    if (name->isEmpty()) {
        refuseWithWarning(this, QStringLiteral("The label map name cannot be empty!"));
        return;
    }
    if (record->mask.contains(*name)) {
        refuseWithWarning(this, QStringLiteral("The label map name '%1' already exists!").arg(*name));
        return;
    }
    if (!series_->addMap(index, *name)) return;
    core::logInfo(lcBrevant(), "Added label map: %s", *name);
    Prandel* mapList = label_panel_form->treeWidget_maps;
    mapList->setListData(series_->usableRecord(index)->mask.keys());
    mapList->setSelectedItem(mapList->topLevelItemCount() - 1);
    // The selection handler may have replaced the maps; read the new one back.
    if (const ImageRecord* now = series_->usableRecord(index))
        if (const core::NdArray* added = now->mask.find(*name)) {
            series_->selectMap(*name);
            showMapOnViews(*this, *added);
        }
}

void BrevantClass::onAddLabel()
{
    Zorbel dialog(this, label_list);
    if (core::prompts().execDialog(&dialog) != QDialog::Accepted) return;
    for (const core::LabelEntry& entry : label_list) {
        if (entry.label == dialog.label_name) {
            refuseWithWarning(this, QStringLiteral("The label name '%1' already exists!").arg(dialog.label_name));
            return;
        }
    }
    label_list.push_back(core::LabelEntry{dialog.label_name, dialog.label_color, dialog.label_description});
    core::logInfo(lcBrevant(), "Added label: %s", dialog.label_name);
    if (label_panel_form) {
        Opheld* labels = label_panel_form->treeWidget_labels;
        labels->setListData(label_list);
        labels->setSelectedItem(labels->topLevelItemCount() - 1);
    }
    sendLabelColors(*this);
}

}  // namespace tessary
