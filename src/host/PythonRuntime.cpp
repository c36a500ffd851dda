#include "host/PythonRuntime.h"

#include "host/PythonErrors.h"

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
    std::exception_ptr error;
};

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

void interruptLater(std::shared_ptr<TimedRun> run)
{
    runWithGilLater(Errand::Interrupt, [run = std::move(run)] {
        const std::lock_guard lock(run->mutex);
        // Marked finished with the GIL held: an interruption is only ever sent while Python code of
        // the run can still be running.
        if (!run->finished && run->threadId != 0) PyThreadState_SetAsyncExc(run->threadId, interruptType());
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

TimedOutcome runWithTimeLimit(const std::function<void()>& work, std::chrono::milliseconds limit)
{
    ensureStarted();
    auto run = std::make_shared<TimedRun>();
    // Never joined: a worker that cannot be stopped must not hold up its caller, nor the program's exit.
    std::thread([run, work] {
        std::exception_ptr error;
        {
            py::gil_scoped_acquire gil;
            bool abandoned = false;
            {
                const std::lock_guard lock(run->mutex);
                run->threadId = PyThread_get_thread_ident();
                abandoned = run->abandoned;
            }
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

    std::unique_lock lock(run->mutex);
    if (run->done.wait_for(lock, limit, [&] { return run->finished; })) {
        if (run->error) std::rethrow_exception(run->error);
        return TimedOutcome::Finished;
    }
    run->abandoned = true;
    const bool started = run->threadId != 0;
    lock.unlock();
    interruptLater(run);
    return started ? TimedOutcome::TimedOut : TimedOutcome::NeverStarted;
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

std::chrono::milliseconds importTimeLimit()
{
    return std::chrono::milliseconds(importLimitMs.load());
}

void setImportTimeLimit(std::chrono::milliseconds limit)
{
    importLimitMs = limit.count();
}

}  // namespace host::python
