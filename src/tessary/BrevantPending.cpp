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

}  // namespace tessary
