/*
 * Imitates a drag and drop with synthetic events, so paths reach a window through its ordinary
 * drop handlers. deliverPathsWhenReady() retries from the event loop until the window takes drops
 * or the turns run out, then hands over to deliverPathsAsDrop(), which sends the events or logs
 * the paths.
 */
#include "host/kit/PathDrop.h"

#include "core/Logging.h"
#include "core/SlotGuard.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace host {

namespace {
TESSARY_LOGGER(lcHostDrop, "host")

void logIgnored(const QStringList& paths)
{
    core::logInfo(lcHostDrop(), "Ignored %d command-line path(s): the window does not take drops.",
                  static_cast<int>(paths.size()));
}
}  // namespace

bool deliverPathsAsDrop(QWidget* window, const QStringList& paths)
{
    if (paths.isEmpty()) return false;
    if (!window || !window->acceptDrops()) {
        logIgnored(paths);
        return false;
    }
    QList<QUrl> urls;
    // Relative paths are resolved against the current working directory.
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    // The data can live on the stack because sendEvent() returns only after the window has handled
    // the event.
    QMimeData mime;
    mime.setUrls(urls);

    const QPoint centre = window->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) return false;
    // The drop carries the action left by the drag-enter handler, which may differ from the
    // proposed copy.
    QDropEvent drop(QPointF(centre), enter.dropAction(), &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

void deliverPathsWhenReady(QWidget* window, const QStringList& paths, int turns)
{
    if (paths.isEmpty() || !window) return;
    if (window->acceptDrops() || turns <= 0) {
        deliverPathsAsDrop(window, paths);
        return;
    }
    // A zero timer lets pending events run first, and the window as context cancels the call if it
    // is destroyed. With 50 turns there are at most 50 such retries; the last arrives with 0 and
    // ends the wait.
    QTimer::singleShot(0, window, [target = QPointer<QWidget>(window), paths, turns] {
        core::guarded("deliverPathsWhenReady", [&] { deliverPathsWhenReady(target, paths, turns - 1); });
    });
}

}  // namespace host
