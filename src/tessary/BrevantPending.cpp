// Methods of the main window whose subsystems are not built yet: they are declared so that every
// caller compiles, and do nothing. Each subsystem replaces its bodies when it lands.
#include "Brevant.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>

namespace tessary {

// ---- drop routing and navigation keys ----
bool BrevantClass::eventFilter(QObject* watched, QEvent* event) { return QMainWindow::eventFilter(watched, event); }
void BrevantClass::keyReleaseEvent(QKeyEvent* event) { QMainWindow::keyReleaseEvent(event); }

// ---- image loading and label-map files ----
host::WorkspaceManager* BrevantClass::_get_workspace_manager() { return nullptr; }
std::optional<core::DataDict> BrevantClass::_get_workspace_data() { return std::nullopt; }
bool BrevantClass::_load_preloaded_images(const std::vector<core::NdArray>&, const QStringList&) { return false; }
QStringList BrevantClass::_extract_paths_from_mime(const QMimeData*) { return {}; }
QStringList BrevantClass::_extract_ws_paths_from_mime(const QMimeData*) { return {}; }
bool BrevantClass::_load_from_workspace_paths(const QStringList&) { return false; }
bool BrevantClass::_mime_accepts_drop(const QMimeData*) { return false; }
void BrevantClass::_handle_drop(const QMimeData*) {}
void BrevantClass::dragEnterEvent(QDragEnterEvent* event) { QMainWindow::dragEnterEvent(event); }
void BrevantClass::dragMoveEvent(QDragMoveEvent* event) { QMainWindow::dragMoveEvent(event); }
void BrevantClass::dropEvent(QDropEvent* event) { QMainWindow::dropEvent(event); }

// ---- labeling interaction ----
void BrevantClass::onViewRangeChanged(const graphics::AxisMask&, const QString&) {}
core::LabelColorTable BrevantClass::_get_label_colors() { return core::LabelColorTable::fromLabels(label_list); }
void BrevantClass::_set_label_image_on_plot(host::TessaryPlot*, const core::NdArray&,
                                            const std::optional<core::NdArray>&, const host::LabelEdit*)
{
}
void BrevantClass::updateImageShow(int) {}
void BrevantClass::onToolDistanceFilterChanged(int) {}
void BrevantClass::onToolDistanceFilterApply() {}
void BrevantClass::onLabelNotesChanged() {}
void BrevantClass::onLabelSelectionChanged(int) {}
void BrevantClass::onLabelListChanged(int, const core::LabelList&) {}
void BrevantClass::onMapSelectionChanged(const QString&) {}
void BrevantClass::onMapItemDeleted(const QStringList&, const QString&) {}
void BrevantClass::onAddLabelMap() {}
void BrevantClass::onAddLabel() {}
void BrevantClass::onPrevImage() {}
void BrevantClass::_schedule_image_display(std::optional<int>) {}
void BrevantClass::_on_images_load_finished() {}
void BrevantClass::_sync_image_navigation_ui(int) {}
void BrevantClass::onNextImage() {}
void BrevantClass::oncomboBox_changed(int) {}
void BrevantClass::onSpinbox_changed(int) {}
void BrevantClass::toolChanged(const QString&) {}
void BrevantClass::onMousePosChanged(const QPointF&, const QString&) {}
void BrevantClass::onToolSizeChangedFromPlot(int, const QString&) {}
void BrevantClass::onToolAngleChangedFromPlot(int, const QString&) {}
void BrevantClass::onLabelImageChanged(const core::NdArray&, bool, int, const host::LabelEdit&, const QString&) {}
void BrevantClass::onToolSizeChanged(int) {}
void BrevantClass::onToolShapeChanged(const QString&) {}
void BrevantClass::onToolAngleChanged(int) {}
void BrevantClass::onToolHoleChanged(int) {}
void BrevantClass::onToolFilterChanged(int) {}
void BrevantClass::onThresholdLowChanged(int) {}
void BrevantClass::onThresholdUpChanged(int) {}
void BrevantClass::onThresholdChanged(const QString&, int) {}

}  // namespace tessary
