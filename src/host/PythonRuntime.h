#pragma once
// The embedded Python interpreter that runs users' loader scripts. It is started once, on first use,
// and never finalised (NumPy and user modules cannot be unloaded safely). Between calls no thread
// holds the GIL, so any thread may take it: every call into Python takes it for that call only.
//
// The interpreter never looks for modules in the working folder: a script or a stray "numpy.py"
// there must not shadow a library for every loader.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace host::python {

// Starts the interpreter if it is not running yet; safe to call from any thread, any number of times.
void ensureStarted();

// Starts the interpreter if needed and imports `module`: none on success, otherwise Python's
// error text (e.g. when an extension module cannot resolve the interpreter's symbols).
std::optional<std::string> importModule(const std::string& module);

// Runs `work` on a thread of its own, with the GIL held, and waits up to `limit` for it. Errors that
// `work` throws are thrown here. When the limit passes, Python code running in that thread is
// interrupted by an asynchronous exception; a thread that still does not end (blocked outside
// Python) is left to end on its own. Returns false when the limit passed. The caller must not hold
// the GIL.
bool runWithTimeLimit(const std::function<void()>& work, std::chrono::milliseconds limit);

// Stops the Python calls that one thread makes, from another thread: a loader thread that is told
// to stop must not wait for a loader function that never returns. A thread binds a stopper with
// StopperScope; every call it then makes through CallScope can be stopped: the running call is
// interrupted by an asynchronous exception, and later calls fail at once.
class CallStopper {
public:
    void stop();
    bool stopped() const;

private:
    friend class CallScope;
    mutable std::mutex mutex_;
    bool stopped_ = false;
    unsigned long activeThread_ = 0;  // the Python thread id of the call in progress, 0 for none
};

// Binds `stopper` to the calling thread for the scope's life.
class StopperScope {
public:
    explicit StopperScope(CallStopper& stopper);
    ~StopperScope();
    StopperScope(const StopperScope&) = delete;
    StopperScope& operator=(const StopperScope&) = delete;

private:
    CallStopper* previous_;
};

// Around one call into Python, with the GIL held: throws PythonError ("stopped") when the thread's
// stopper has stopped, and otherwise lets the stopper interrupt the call.
class CallScope {
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    CallStopper* stopper_;
};

// How long a loader script's top level may run while it is imported (a few seconds).
std::chrono::milliseconds importTimeLimit();
void setImportTimeLimit(std::chrono::milliseconds limit);

}  // namespace host::python
