#pragma once
// Handing paths to a window as a drop of those paths would: the host program's command-line paths.

#include <QStringList>

class QWidget;

namespace host {

// Sends `window` a drag-enter and, when it accepts, a drop of `paths` as local file URLs, at its
// centre. A window that takes no drops gets nothing and the paths are logged as ignored.
// Returns whether the drop was accepted.
bool deliverPathsAsDrop(QWidget* window, const QStringList& paths);

// The same once the window takes drops: a window builds itself over several turns of the event
// loop, so this waits up to `turns` turns for it to accept drops, then delivers (or logs the paths
// as ignored).
void deliverPathsWhenReady(QWidget* window, const QStringList& paths, int turns = 50);

}  // namespace host
