// Drops on the main window: the drop routing set-up, the event filter that sends drags on the window,
// its dock area and the four views to the drop handling, the window's own drag handlers, reading
// sources out of a drag's data, and the navigation keys.
#include "window/Brevant.h"
#include "window/BrevantDragDrop.h"

#include "log/BrevantLog.h"
#include "window/LoadCancelled.h"
#include "series/ImageSeriesPaths.h"
#include "series/SeriesThreads.h"
#include "series/FolderScan.h"
#include "window/WorkspacePath.h"
#include "core/PyText.h"
#include "core/SlotGuard.h"
#include "graphics/dock/Dock.h"
#include "graphics/dock/DockArea.h"
#include "graphics/dock/DockDrop.h"
#include "graphics/plot/GraphicsLayoutWidget.h"
#include "tessary/views/Fenwix.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace tessary {

namespace {

constexpr int kHintTimeoutMs = 2000;
constexpr int kStatusTimeoutMs = 3000;
// How many turns of the event loop a drop that arrives during the set-up waits for it to finish.
constexpr int kSetupWaitTurns = 50;

const QString& toolbarActionPrefix()
{
    static const QString prefix = QStringLiteral("toolbar_action:");
    return prefix;
}

bool pathExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

// The text of the drag, stripped, then split into lines that are stripped in turn.
QStringList textLines(const QString& strippedText)
{
    QStringList lines = core::py::splitlines(strippedText);
    for (QString& line : lines) line = core::py::strip(line);
    return lines;
}

// The graphics library's own dock drags: they rearrange docks and are none of the drop handling's
// business, whatever the pointer is over.
bool isDockDrag(const QMimeData* mime)
{
    return mime && mime->hasFormat(QString::fromLatin1(graphics::kDockMimeType));
}

// A view's plot or colour bar: each is drawn in a graphics-layout widget.
bool isPlotCanvas(const QWidget* widget)
{
    return qobject_cast<const graphics::GraphicsLayoutWidget*>(widget) != nullptr;
}

// Whether the drag of `event` may be dropped. Qt hands every event of one drag the same data object,
// so the answer found when the drag enters serves its moves: a dragged text of many lines is not
// looked up on the file system again at every move of the mouse.
bool dragAcceptable(BrevantClass& window, const QDropEvent& event)
{
    static QPointer<const QMimeData> answered;
    static bool answer = false;
    const QMimeData* mime = event.mimeData();
    if (event.type() == QEvent::DragMove && mime && answered == mime) return answer;
    answered = nullptr;
    answer = window._mime_accepts_drop(mime);
    answered = mime;
    return answer;
}

bool setupComplete(const BrevantClass& window)
{
    return window.current_step >= static_cast<int>(window.setup_steps.size());
}

// A copy of what the drop handling reads of a drag's data, which dies with its drop event.
std::shared_ptr<QMimeData> copySources(const QMimeData* mime)
{
    auto copy = std::make_shared<QMimeData>();
    if (!mime) return copy;
    if (mime->hasUrls()) copy->setUrls(mime->urls());
    if (mime->hasText()) copy->setText(mime->text());
    return copy;
}

// Handles a drop once the window has built the widgets that loading fills (a drop can reach the
// window from the first set-up step on; the host program delivers its command-line paths then).
void handleDropWhenSetUp(BrevantClass* window, std::shared_ptr<QMimeData> sources, int turns)
{
    if (setupComplete(*window) || turns <= 0) {
        window->_handle_drop(sources.get());
        return;
    }
    QTimer::singleShot(0, window, [window, sources, turns] {
        core::guarded("BrevantClass.dropEvent", [&] { handleDropWhenSetUp(window, sources, turns - 1); });
    });
}

void reportDropError(BrevantClass& window, const QString& message)
{
    core::logError(lcBrevant(), "Error handling drop: %s", message);
    if (window.statusbar)
        window.statusbar->showMessage(QStringLiteral("Error loading dropped data: ") + message, kStatusTimeoutMs);
}

// A drop that loaded nothing because all it held were label-map files is told so: the user
// dropped the label folder, not the image folder.
void reportDropLoad(BrevantClass& window, bool loaded, bool labelMapFilesLeftOut)
{
    if (loaded) {
        core::logInfo(lcBrevant(), "Loaded image(s) via drag-and-drop.");
        return;
    }
    if (!window.statusbar) return;
    window.statusbar->showMessage(labelMapFilesLeftOut ? kOnlyLabelMapFilesDropped
                                                       : QStringLiteral("No supported images found in drop."),
                                  kStatusTimeoutMs);
}

// Loads dropped files as a series. The program's label-map files among them are no images (the
// pairing leaves them out); they are looked for only when nothing else was loaded.
void loadDroppedPaths(BrevantClass& window, const QStringList& paths)
{
    const bool loaded = !paths.isEmpty() && window._prepare_and_load_file_lists(paths);
    reportDropLoad(window, loaded, !loaded && std::any_of(paths.cbegin(), paths.cend(), isLabelMapFile));
}

// Loads the series a walk of dropped folders prepared from the images it found. The user may keep
// the images on screen instead.
void loadWalkedSeries(BrevantClass& window, const QStringList& images, PreparedSeries& series, qsizetype labelMapFiles)
{
    try {
        reportDropLoad(window, !images.isEmpty() && window._install_prepared_series(std::move(series)), labelMapFiles > 0);
    } catch (const LoadCancelled&) {
        reportLoadCancelled(window);
    }
}

bool anyFolder(const QStringList& paths)
{
    return std::any_of(paths.cbegin(), paths.cend(), [](const QString& path) { return QFileInfo(path).isDir(); });
}

void showWalkProgress(BrevantClass& window, qsizetype found)
{
    if (window.statusbar)
        window.statusbar->showMessage(QStringLiteral("Looking for images in folders... %1 found").arg(found));
}

}  // namespace

FolderScan& droppedFolderWalk(BrevantClass& window)
{
    return window.series().threads().folderWalk();
}

void connectDroppedFolderWalk(BrevantClass& window, FolderScan& walk)
{
    BrevantClass* target = &window;
    QObject::connect(&walk, &FolderScan::progress, target, [target](qsizetype found) { showWalkProgress(*target, found); });
    QObject::connect(&walk, &FolderScan::seriesPrepared, target,
                     [target](const QStringList& images, const std::shared_ptr<PreparedSeries>& series,
                              qsizetype labelMapFiles) {
                         core::guarded(
                             "BrevantClass._handle_drop",
                             [&] { loadWalkedSeries(*target, images, *series, labelMapFiles); },
                             [target](const QString& message) { reportDropError(*target, message); });
                     });
    QObject::connect(&walk, &FolderScan::failed, target,
                     [target](const QString& message) { reportDropError(*target, message); });
}

void cancelDroppedFolderWalk(BrevantClass& window)
{
    window.series().threads().cancelFolderWalk();
}

void BrevantClass::setupDragDrop()
{
    std::vector<QWidget*> targets{this, dock_area};
    for (Fenwix* view : existingLabelerViews()) {
        targets.push_back(view);
        // A drag over a view's plot or colour bar is delivered to the canvas's viewport, whose scene
        // takes every drag in and then refuses it: the view itself would never see it.
        for (auto* canvas : view->findChildren<graphics::GraphicsLayoutWidget*>()) targets.push_back(canvas->viewport());
    }
    for (QWidget* target : targets) {
        if (!target) continue;
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
}

bool BrevantClass::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QMainWindow::eventFilter(watched, event);
    // QDragEnterEvent and QDragMoveEvent are drop events too.
    auto* drag = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drag->mimeData();
    if (isDockDrag(mime)) return QMainWindow::eventFilter(watched, event);

    bool consumed = false;
    core::guarded("BrevantClass.eventFilter", [&] {
        if (type == QEvent::Drop) {
            _handle_drop(mime);
            drag->acceptProposedAction();
            consumed = true;
            return;
        }
        if (!dragAcceptable(*this, *drag)) return;
        drag->acceptProposedAction();
        if (type == QEvent::DragEnter && statusbar)
            statusbar->showMessage(QStringLiteral("Drop to load images..."), kHintTimeoutMs);
        consumed = true;
    });
    return consumed;
}

void BrevantClass::keyReleaseEvent(QKeyEvent* event)
{
    if (!isPlotCanvas(focusWidget())) return;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Right:
        core::guarded("BrevantClass.onNextImage", [this] { onNextImage(); });
        break;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
    case Qt::Key_Left:
        core::guarded("BrevantClass.onPrevImage", [this] { onPrevImage(); });
        break;
    default:
        break;
    }
    QMainWindow::keyReleaseEvent(event);
}

bool BrevantClass::_mime_accepts_drop(const QMimeData* mime_data)
{
    if (!mime_data) return false;
    if (mime_data->hasUrls())
        for (const QUrl& url : mime_data->urls())
            if (url.isLocalFile() && pathExists(url.toLocalFile())) return true;
    if (!mime_data->hasText()) return false;
    const QString text = core::py::strip(mime_data->text());
    if (text.isEmpty() || text.startsWith(toolbarActionPrefix())) return false;
    for (const QString& line : textLines(text))
        if (line.startsWith(kWorkspacePrefix) || pathExists(line)) return true;
    return false;
}

QStringList BrevantClass::_extract_ws_paths_from_mime(const QMimeData* mime_data)
{
    QStringList references;
    if (!mime_data || !mime_data->hasText()) return references;
    for (const QString& line : textLines(core::py::strip(mime_data->text())))
        if (line.startsWith(kWorkspacePrefix)) references.append(line);
    return references;
}

QStringList BrevantClass::_extract_paths_from_mime(const QMimeData* mime_data)
{
    QStringList paths;
    if (!mime_data) return paths;
    if (mime_data->hasUrls())
        for (const QUrl& url : mime_data->urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.append(url.toLocalFile());
    if (!paths.isEmpty() || !mime_data->hasText()) return paths;
    for (const QString& line : textLines(core::py::strip(mime_data->text()))) {
        if (line.isEmpty() || line.startsWith(toolbarActionPrefix()) || line.startsWith(kWorkspacePrefix)) continue;
        if (pathExists(line)) paths.append(line);
    }
    return paths;
}

void BrevantClass::_handle_drop(const QMimeData* mime_data)
{
    core::guarded(
        "BrevantClass._handle_drop",
        [&] {
            // The newest drop is what the user wants now, whatever it turns out to hold.
            cancelDroppedFolderWalk(*this);
            try {
                const QStringList references = _extract_ws_paths_from_mime(mime_data);
                if (!references.isEmpty() && _load_from_workspace_paths(references)) return;
                const QStringList paths = _extract_paths_from_mime(mime_data);
                if (anyFolder(paths)) {
                    // A folder may hold a whole archive: walked, paired and its label maps found off
                    // the GUI thread, which takes the finished series.
                    showWalkProgress(*this, 0);
                    droppedFolderWalk(*this).walkIntoSeries(paths, series().labelMapSearch());
                    return;
                }
                loadDroppedPaths(*this, paths);
            } catch (const LoadCancelled&) {
                // The user kept the images on screen: no other road is tried.
                reportLoadCancelled(*this);
            }
        },
        [this](const QString& message) { reportDropError(*this, message); });
}

void BrevantClass::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
    core::guarded("BrevantClass.dragEnterEvent", [&] {
        if (!dragAcceptable(*this, *event)) return;
        event->acceptProposedAction();
        if (statusbar) statusbar->showMessage(QStringLiteral("Drop to load images..."), kHintTimeoutMs);
    });
}

void BrevantClass::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
    core::guarded("BrevantClass.dragMoveEvent", [&] {
        if (dragAcceptable(*this, *event)) event->acceptProposedAction();
    });
}

void BrevantClass::dropEvent(QDropEvent* event)
{
    event->ignore();
    core::guarded("BrevantClass.dropEvent", [&] {
        const QMimeData* mime = event->mimeData();
        if (setupComplete(*this)) _handle_drop(mime);
        else handleDropWhenSetUp(this, copySources(mime), kSetupWaitTurns);
        const bool takesText =
            mime && mime->hasText() && !core::py::strip(mime->text()).startsWith(toolbarActionPrefix());
        if (mime && (mime->hasUrls() || takesText)) event->acceptProposedAction();
    });
}

}  // namespace tessary
