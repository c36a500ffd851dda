#include "host/python/PythonRuntime.h"

#include "host/python/PythonErrors.h"

#include <pybind11/embed.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace py = pybind11;

namespace host::python {

namespace {

// Entries that depend on the working folder ("" and relative paths) are dropped, whatever set them.
constexpr const char* kScrubPath = R"PY(
import os, sys
sys.path[:] = [p for p in sys.path if p and os.path.isabs(p)]
)PY";

// Raised asynchronously in a thread whose time is up or that was told to stop. A BaseException,
// so that a script's "except Exception" does not swallow it.
constexpr const char* kInterruptSource = R"PY(
class LoaderInterrupted(BaseException):
    pass
)PY";

// Called with the GIL held. Deliberately never destroyed: the interpreter is never finalised.
PyObject* interruptType()
{
    static PyObject* type = [] {
        py::dict scope;
        scope["__builtins__"] = py::module_::import("builtins");
        py::exec(kInterruptSource, scope);
        return py::object(scope["LoaderInterrupted"]).release().ptr();
    }();
    return type;
}

std::atomic<long long> importLimitMs{5000};

// What the waiting thread and the worker share; the worker may outlive the wait.
struct TimedRun {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;      // the caller stopped waiting: work that has not begun never begins
    unsigned long threadId = 0;  // the worker's Python thread id, once it holds the GIL
    bool interruptDelivered = false;  // the interruption was sent (its errand had the GIL)
    std::exception_ptr error;
};

// How long a run past its limit is given to end once interrupted, before what became of it is told:
// Python code ends within a switch interval (a few milliseconds) of the interruption.
constexpr std::chrono::milliseconds kInterruptGrace{1000};
// How long a caller whose stopper stopped waits for its call to end before it leaves it running.
constexpr std::chrono::milliseconds kStopGrace{200};

// Why Python is held, while it is; set by a thread that could not have the GIL, cleared by the next
// thread that has it.
std::mutex heldMutex;
std::optional<std::string> heldReason;

void noteGilTaken();
void probeLater();

void noteHeld(const std::string& reason)
{
    {
        const std::lock_guard lock(heldMutex);
        if (!heldReason) heldReason = reason;
    }
    // Someone must be waiting for the GIL to tell when it is free again: an errand, posted after the
    // reason was set, clears it once it has the GIL (at once if it is free already).
    probeLater();
}

// Called with the GIL taken: whatever held it has let it go.
void noteGilTaken()
{
    const std::lock_guard lock(heldMutex);
    heldReason.reset();
}

std::string secondsText(std::chrono::milliseconds span)
{
    std::ostringstream text;
    text << std::chrono::duration<double>(span).count();
    return text.str();
}

std::string heldReasonAfter(std::chrono::milliseconds span)
{
    return "Python is held by a loader call that has not let it go for " + secondsText(span) +
           " s (it runs inside C code and cannot be stopped), so no loader script can run until it returns; "
           "restart the program if it never does";
}

// A thread that runs errands with the GIL, one after another. Created on first use and never ended
// or destroyed: it may wait for the GIL for good, and the program must still be able to exit.
class ErrandThread {
public:
    ErrandThread()
    {
        std::thread([this] { serve(); }).detach();
    }

    void post(std::function<void()> errand)
    {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(errand));
        }
        wake_.notify_one();
    }

private:
    void serve()
    {
        for (;;) {
            std::deque<std::function<void()>> batch;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                batch.swap(queue_);
            }
            py::gil_scoped_acquire gil;
            noteGilTaken();
            for (auto& errand : batch) {
                try {
                    errand();
                } catch (...) {
                    PyErr_Clear();  // an errand's failure is no one's to report
                }
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
};

ErrandThread& errandThread(Errand kind)
{
    // Leaked on purpose: static destruction must not wait for a thread that waits for the GIL.
    static ErrandThread* interrupts = new ErrandThread;
    static ErrandThread* releases = new ErrandThread;
    return kind == Errand::Interrupt ? *interrupts : *releases;
}

void probeLater()
{
    errandThread(Errand::Interrupt).post([] {});   // its thread notes the GIL taken
}

void interruptLater(std::shared_ptr<TimedRun> run)
{
    runWithGilLater(Errand::Interrupt, [run = std::move(run)] {
        const std::lock_guard lock(run->mutex);
        // Marked finished with the GIL held: an interruption is only ever sent while Python code of
        // the run can still be running.
        if (!run->finished && run->threadId != 0) PyThreadState_SetAsyncExc(run->threadId, interruptType());
        run->interruptDelivered = true;
        run->done.notify_all();
    });
}

}  // namespace

std::string absolutePythonPathEntries(const std::string& value)
{
    std::string kept;
    std::istringstream entries(value);
    for (std::string entry; std::getline(entries, entry, ':');) {
        if (entry.empty() || entry.front() != '/') continue;
        if (!kept.empty()) kept += ':';
        kept += entry;
    }
    return kept;
}

void ensureStarted()
{
    static std::once_flag started;
    std::call_once(started, [] {
        if (Py_IsInitialized()) return;  // an embedding host already runs one
        PyConfig config;
        PyConfig_InitIsolatedConfig(&config);
        config.isolated = 0;
        config.use_environment = 1;
        config.install_signal_handlers = 0;
#if PY_VERSION_HEX >= 0x030B0000
        config.safe_path = 1;  // no script folder or working folder in front of the libraries
#endif
        // Python makes an empty or relative PYTHONPATH entry ("export PYTHONPATH=$PYTHONPATH:/x" with
        // the variable unset) the working folder's absolute path, before site runs a sitecustomize
        // found there: only the absolute entries are handed on.
        const char* pythonPath = std::getenv("PYTHONPATH");
        const std::string kept = absolutePythonPathEntries(pythonPath ? pythonPath : "");
        PyStatus status = PyConfig_SetBytesString(&config, &config.pythonpath_env, kept.c_str());
        if (PyStatus_Exception(status)) {
            PyConfig_Clear(&config);
            throw PythonError("RuntimeError", "cannot start Python: " + std::string(status.err_msg ? status.err_msg : ""));
        }
        py::initialize_interpreter(&config, 0, nullptr, /*add_program_dir_to_path=*/false);
        py::exec(kScrubPath);
        interruptType();
        // pybind11 records the thread state of the thread that first asks for its internals; that
        // must be this one, which keeps its state, not a worker whose state ends with it.
        py::detail::get_internals();
        // Hand the GIL back: callers take it with gil_scoped_acquire around each use.
        PyEval_SaveThread();
    });
}

std::optional<std::string> importModule(const std::string& module)
{
    ensureStarted();
    py::gil_scoped_acquire gil;
    try {
        py::module_::import(module.c_str());
        return std::nullopt;
    } catch (py::error_already_set& e) {
        return fromPython(e).what();
    }
}

void runWithGilLater(Errand kind, std::function<void()> errand)
{
    errandThread(kind).post(std::move(errand));
}

namespace {

// Starts `work` on a thread of its own that takes the GIL for it, unless the run is abandoned first.
// Never joined: a worker that cannot be stopped must not hold up its caller, nor the program's exit.
void startWorker(const std::shared_ptr<TimedRun>& run, std::function<void()> work)
{
    std::thread([run, work = std::move(work)] {
        std::exception_ptr error;
        {
            py::gil_scoped_acquire gil;
            noteGilTaken();
            bool abandoned = false;
            {
                const std::lock_guard lock(run->mutex);
                run->threadId = PyThread_get_thread_ident();
                abandoned = run->abandoned;
            }
            run->done.notify_all();
            try {
                if (!abandoned) work();
            } catch (...) {
                error = std::current_exception();
            }
            // Marked finished with the GIL still held: an interruption is only ever sent while Python
            // code of `work` can still run.
            const std::lock_guard lock(run->mutex);
            run->error = error;
            run->finished = true;
        }
        run->done.notify_all();
    }).detach();
}

}  // namespace

std::optional<std::string> heldText()
{
    const std::lock_guard lock(heldMutex);
    return heldReason;
}

std::chrono::milliseconds heldAfter()
{
    return importTimeLimit();
}

TimedOutcome runWithTimeLimit(const std::function<void()>& work, std::chrono::milliseconds limit)
{
    ensureStarted();
    auto run = std::make_shared<TimedRun>();
    startWorker(run, work);

    std::unique_lock lock(run->mutex);
    if (run->done.wait_for(lock, limit, [&] { return run->finished; })) {
        if (run->error) std::rethrow_exception(run->error);
        return TimedOutcome::Finished;
    }
    run->abandoned = true;
    if (run->threadId == 0) {
        lock.unlock();
        noteHeld(heldReasonAfter(limit));
        return TimedOutcome::NeverStarted;
    }
    lock.unlock();
    interruptLater(run);
    // What became of it: ended, running on outside Python, or holding the GIL where no interruption
    // reaches it.
    lock.lock();
    run->done.wait_for(lock, kInterruptGrace, [&] { return run->finished || run->interruptDelivered; });
    if (!run->finished && run->interruptDelivered)
        run->done.wait_for(lock, kInterruptGrace, [&] { return run->finished; });
    if (run->finished) return TimedOutcome::Stopped;
    if (run->interruptDelivered) return TimedOutcome::StillRunning;
    lock.unlock();
    noteHeld(heldReasonAfter(limit + kInterruptGrace));
    return TimedOutcome::Held;
}

struct StopperState {
    std::mutex mutex;
    bool stopped = false;
    unsigned long activeThread = 0;  // the Python thread id of the call in progress, 0 for none
};

namespace {
thread_local std::shared_ptr<StopperState> boundStopper;
}  // namespace

CallStopper::CallStopper() : state_(std::make_shared<StopperState>()) {}

void CallStopper::stop()
{
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopped = true;
        if (state_->activeThread == 0) return;
    }
    // GIL before the mutex, as a call takes them.
    runWithGilLater(Errand::Interrupt, [state = state_] {
        const std::lock_guard lock(state->mutex);
        if (state->activeThread != 0) PyThreadState_SetAsyncExc(state->activeThread, interruptType());
    });
}

bool CallStopper::stopped() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->stopped;
}

StopperScope::StopperScope(CallStopper& stopper) : previous_(std::exchange(boundStopper, stopper.state_)) {}

StopperScope::~StopperScope()
{
    boundStopper = std::move(previous_);
}

CallScope::CallScope() : stopper_(boundStopper)
{
    if (!stopper_) return;
    const std::lock_guard lock(stopper_->mutex);
    if (stopper_->stopped) throw PythonError("InterruptedError", "stopped");
    stopper_->activeThread = PyThread_get_thread_ident();
}

CallScope::~CallScope()
{
    if (!stopper_) return;
    const std::lock_guard lock(stopper_->mutex);
    stopper_->activeThread = 0;
    // An interruption sent after the call's last Python code must not hit the next call.
    PyThreadState_SetAsyncExc(PyThread_get_thread_ident(), nullptr);
}

void runWithGil(const std::function<void()>& work)
{
    ensureStarted();
    if (std::optional<std::string> held = heldText()) throw PythonError("TimeoutError", *held);
    const std::shared_ptr<StopperState> stopper = boundStopper;
    auto run = std::make_shared<TimedRun>();
    startWorker(run, [stopper, work] {
        // The caller's stopper reaches the call made for it here.
        boundStopper = stopper;
        work();
    });

    const auto stopped = [&stopper] {
        if (!stopper) return false;
        const std::lock_guard lock(stopper->mutex);
        return stopper->stopped;
    };
    const auto waitingSince = std::chrono::steady_clock::now();
    // Looked at every few milliseconds: a stop and a held interpreter are told by no signal of the run.
    constexpr std::chrono::milliseconds kLook{20};
    std::unique_lock lock(run->mutex);
    for (;;) {
        if (run->done.wait_for(lock, kLook, [&] { return run->finished; })) {
            if (run->error) std::rethrow_exception(run->error);
            return;
        }
        if (run->threadId == 0) {
            // Still waiting for the GIL: held by a call that does not let it go, once that lasts.
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waitingSince);
            std::optional<std::string> held = heldText();
            if (!held && waited >= heldAfter()) {
                noteHeld(heldReasonAfter(waited));
                held = heldText();
            }
            if (held) {
                run->abandoned = true;
                throw PythonError("TimeoutError", *held);
            }
        }
        lock.unlock();
        const bool stop = stopped();
        lock.lock();
        if (stop && !run->finished) {
            // The stopper has interrupted the call if it could: Python code ends within moments,
            // and says so itself. One that runs on (inside C code) is left to end on its own.
            if (run->done.wait_for(lock, kStopGrace, [&] { return run->finished; })) continue;
            run->abandoned = true;
            throw PythonError("InterruptedError", "stopped");
        }
    }
}

std::chrono::milliseconds importTimeLimit()
{
    return std::chrono::milliseconds(importLimitMs.load());
}

void setImportTimeLimit(std::chrono::milliseconds limit)
{
    importLimitMs = limit.count();
}

}  // namespace host::python
