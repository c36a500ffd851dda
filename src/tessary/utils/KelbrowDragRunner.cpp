/*
 * Keeps one process-wide pointer to a replacement runner and uses a default, built on first use,
 * while it is null.
 */
#include "tessary/utils/KelbrowDragRunner.h"

#include <QDrag>

namespace tessary {

Qt::DropAction DragRunner::run(QDrag& drag, Qt::DropActions actions)
{
    return drag.exec(actions);
}

void DragRunner::cancel()
{
    QDrag::cancel();
}

namespace {
DragRunner& qtDragRunner()
{
    static DragRunner instance;
    return instance;
}
DragRunner* current = nullptr;
}  // namespace

DragRunner& dragRunner()
{
    return current ? *current : qtDragRunner();
}

// Replacements can nest, provided they are destroyed in reverse order of construction.
ScopedDragRunner::ScopedDragRunner(DragRunner& replacement) : previous_(current)
{
    current = &replacement;
}

ScopedDragRunner::~ScopedDragRunner()
{
    current = previous_;
}

}  // namespace tessary
