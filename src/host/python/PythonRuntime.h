#pragma once
// The embedded Python interpreter that runs users' loader scripts. It is started once, on first use,
// and never finalised (NumPy and user modules cannot be unloaded safely, and finalising would wait
// for a script that never ends). Between calls no thread holds the GIL, so any thread may take it:
// every call into Python takes it for that call only.
//
// A script may hold the GIL for good (an endless call inside C code never lets it go). So whatever
// must not wait for a script (the GUI thread above all) never takes the GIL itself: interrupting a
// call and releasing Python objects are handed to threads kept for that (runWithGilLater), and
// imports run on threads of their own that are given up, never joined, when their time is up.
//
// Nothing from the working folder reaches the module search path or runs at start: not as "" or a
// relative entry of PYTHONPATH, nor as a "sitecustomize" found there. PYTHONPATH's absolute entries
// are kept.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace host::python {

// Starts the interpreter if it is not running yet; safe to call from any thread, any number of times.
void ensureStarted();

// PYTHONPATH as the interpreter is given it: its absolute entries, in order; empty and relative
// entries (which Python would turn into the working folder) dropped. `value` is the variable's text.
std::string absolutePythonPathEntries(const std::string& value);

// Starts the interpreter if needed and imports `module`: none on success, otherwise Python's
// error text (e.g. when an extension module cannot resolve the interpreter's symbols).
std::optional<std::string> importModule(const std::string& module);

// Runs `errand` with the GIL held, on a thread kept for such work, after the errands posted before
// it; returns at once. Errands that interrupt calls and errands that release objects (which may run
// a script's __del__) go to different threads, so that neither waits behind the other.
enum class Errand { Interrupt, Release };
void runWithGilLater(Errand kind, std::function<void()> errand);

// How a run with a time limit ended.
enum class TimedOutcome {
    Finished,      // `work` ran to its end (or threw, which is thrown to the caller)
    Stopped,       // `work` ran over the limit and ended once it was interrupted
    StillRunning,  // `work` ran over the limit and was interrupted, but runs on outside Python (a
                   // system call, C code that lets the GIL go) until that returns: left to end on its own
    Held,          // `work` ran over the limit holding the GIL inside C code: it cannot be interrupted,
                   // and Python is held (heldText) until it returns
    NeverStarted,  // the GIL stayed taken (by a call that does not let it go): `work` never ran
};

// Runs `work` on a thread of its own, with the GIL held, and waits up to `limit` for it. Errors that
// `work` throws are thrown here. When the limit passes, Python code running in that thread is
// interrupted by an asynchronous exception (sent without the caller ever taking the GIL), and the
// caller waits a moment more to tell what became of it (the outcome); a thread that does not end is
// left to end on its own. The caller must not hold the GIL.
TimedOutcome runWithTimeLimit(const std::function<void()>& work, std::chrono::milliseconds limit);

// Python is held when a call keeps the GIL inside C code and never lets it go (an endless C loop in a
// loader script): nothing else can run Python until that call returns, which it may never do. Known
// once the GIL could not be had for heldAfter() (or a call past its time limit could not be
// interrupted), and no longer once any thread takes the GIL again. Every call that needs Python fails
// at once meanwhile, with heldText() as its reason, instead of waiting for good.
std::optional<std::string> heldText();
// How long the GIL may stay taken by another call before Python counts as held: the import time limit.
std::chrono::milliseconds heldAfter();

// Runs `work` with the GIL held, on a thread of its own, for the calling thread, and waits for it
// however long it runs; errors it throws are thrown here. The caller never waits for the GIL itself:
// when Python is held, or the GIL could not be had within heldAfter(), this throws PythonError
// (TimeoutError, heldText()) at once. The calling thread's stopper (StopperScope) stops the work as
// it would a call of its own; and once it has stopped, the caller returns at once ("stopped") even
// when the work cannot be interrupted, leaving it to end on its own. The caller must not hold the GIL.
void runWithGil(const std::function<void()>& work);

// What a stopper shares with the thread it is bound to and with interruptions on their way.
struct StopperState;

// Stops the Python calls that one thread makes (or has made for it through runWithGil), from another thread: a loader thread that is told
// to stop must not wait for a loader function that never returns. A thread binds a stopper with
// StopperScope; every call it then makes through CallScope can be stopped: the running call is
// interrupted by an asynchronous exception, and later calls fail at once.
class CallStopper {
public:
    CallStopper();
    // Returns at once, without taking the GIL: the interruption is sent by an errand.
    void stop();
    bool stopped() const;

private:
    friend class StopperScope;
    std::shared_ptr<StopperState> state_;
};

// Binds `stopper` to the calling thread for the scope's life.
class StopperScope {
public:
    explicit StopperScope(CallStopper& stopper);
    ~StopperScope();
    StopperScope(const StopperScope&) = delete;
    StopperScope& operator=(const StopperScope&) = delete;

private:
    std::shared_ptr<StopperState> previous_;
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
    std::shared_ptr<StopperState> stopper_;
};

// How long a loader script's top level may run while it is imported (a few seconds).
std::chrono::milliseconds importTimeLimit();
void setImportTimeLimit(std::chrono::milliseconds limit);

}  // namespace host::python
