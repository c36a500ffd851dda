#include "host/PythonRuntime.h"

#include "host/PythonErrors.h"

#include <pybind11/embed.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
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
    unsigned long threadId = 0;  // the worker's Python thread id, once it runs Python
    std::exception_ptr error;
};

}  // namespace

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

bool runWithTimeLimit(const std::function<void()>& work, std::chrono::milliseconds limit)
{
    ensureStarted();
    auto run = std::make_shared<TimedRun>();
    std::thread worker([run, work] {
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
            // Marked finished with the GIL still held: an interruption is only ever sent while
            // Python code of `work` can still run.
            const std::lock_guard lock(run->mutex);
            run->error = error;
            run->finished = true;
        }
        run->done.notify_all();
    });

    auto finish = [&] {
        worker.join();
        if (run->error) std::rethrow_exception(run->error);
        return true;
    };
    std::unique_lock lock(run->mutex);
    if (run->done.wait_for(lock, limit, [&] { return run->finished; })) {
        lock.unlock();
        return finish();
    }
    lock.unlock();
    bool finishedMeanwhile = false;
    {
        py::gil_scoped_acquire gil;
        const std::lock_guard stateLock(run->mutex);
        // It may have finished on its own while the GIL was being taken.
        finishedMeanwhile = run->finished;
        if (!finishedMeanwhile) run->abandoned = true;
        if (!finishedMeanwhile && run->threadId != 0) PyThreadState_SetAsyncExc(run->threadId, interruptType());
    }
    if (finishedMeanwhile) return finish();
    // Python code ends at once; a thread blocked in a system call is not waited for long.
    lock.lock();
    const bool ended = run->done.wait_for(lock, std::chrono::seconds(1), [&] { return run->finished; });
    lock.unlock();
    if (ended) worker.join();
    else worker.detach();
    return false;
}

namespace {
thread_local CallStopper* boundStopper = nullptr;
}  // namespace

void CallStopper::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        if (activeThread_ == 0) return;
    }
    ensureStarted();
    // GIL before the mutex, as a call takes them.
    py::gil_scoped_acquire gil;
    const std::lock_guard lock(mutex_);
    if (activeThread_ != 0) PyThreadState_SetAsyncExc(activeThread_, interruptType());
}

bool CallStopper::stopped() const
{
    const std::lock_guard lock(mutex_);
    return stopped_;
}

StopperScope::StopperScope(CallStopper& stopper) : previous_(boundStopper)
{
    boundStopper = &stopper;
}

StopperScope::~StopperScope()
{
    boundStopper = previous_;
}

CallScope::CallScope() : stopper_(boundStopper)
{
    if (!stopper_) return;
    const std::lock_guard lock(stopper_->mutex_);
    if (stopper_->stopped_) throw PythonError("InterruptedError", "stopped");
    stopper_->activeThread_ = PyThread_get_thread_ident();
}

CallScope::~CallScope()
{
    if (!stopper_) return;
    const std::lock_guard lock(stopper_->mutex_);
    stopper_->activeThread_ = 0;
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
