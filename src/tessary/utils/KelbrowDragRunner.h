#pragma once
// Runs the drags of the button row. The default runs Qt's own drag loop (QDrag::exec); tests install
// a runner that delivers scripted drag events instead, so that no real drag loop is needed.
//
// The runner in force is process-wide rather than owned by a row: a row may be destroyed while its
// drag is still running, and the runner must outlive that.

#include <Qt>

class QDrag;

namespace tessary {

class DragRunner {
public:
    virtual ~DragRunner() = default;
    // Runs `drag` to its end and returns the action the target chose.
    virtual Qt::DropAction run(QDrag& drag, Qt::DropActions actions);
    // Ends the drag that is running, if any, as if the user had pressed Escape.
    virtual void cancel();
};

// The runner in force (Qt's drag loop unless a test installed another).
DragRunner& dragRunner();

// Installs `replacement` for its lifetime, then restores the previous runner.
class ScopedDragRunner {
public:
    explicit ScopedDragRunner(DragRunner& replacement);
    ~ScopedDragRunner();
    ScopedDragRunner(const ScopedDragRunner&) = delete;
    ScopedDragRunner& operator=(const ScopedDragRunner&) = delete;

private:
    DragRunner* previous_;
};

}  // namespace tessary
