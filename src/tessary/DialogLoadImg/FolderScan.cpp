/*
 * Runs folder searches one at a time on a worker thread and reports each result on the thread this
 * object lives in. Both threads share one Job per scan: the worker fills it under the mutex, then
 * a queued call or waitForLatest hands it to deliver. Comparing the job with latest_ drops
 * superseded scans, and the delivered flag keeps a result from being reported twice.
 */
#include "tessary/DialogLoadImg/FolderScan.h"

#include "tessary/DialogLoadImg/GlobMatcher.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace tessary {

struct FolderScan::Job {
    std::atomic_bool cancelled{false};
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;          // guarded by mutex
    QStringList paths;          // written by the worker before done
    QString error;
    bool failed = false;
    bool delivered = false;     // GUI thread only
};

FolderScan::FolderScan(QObject* parent) : QObject(parent)
{
    matcher = [](const QString& folder, const QString& pattern, bool recursive, const std::atomic_bool& cancelled) {
        return matchFiles(folder, pattern, recursive, &cancelled);
    };
    // With a single thread, a new scan starts only once the cancelled one before it has returned.
    pool_.setMaxThreadCount(1);
}

FolderScan::~FolderScan()
{
    // Earlier scans were cancelled by start when they were replaced, so only the latest still
    // needs telling. The wait is needed because the worker's last step uses this object.
    if (latest_) latest_->cancelled = true;
    pool_.waitForDone();
}

void FolderScan::start(const QString& folder, const QString& pattern, bool recursive)
{
    if (latest_) latest_->cancelled = true;
    auto job = std::make_shared<Job>();
    latest_ = job;
    const Matcher match = matcher;
    pool_.start([this, job, match, folder, pattern, recursive] {
        QStringList paths;
        QString error;
        bool failed = false;
        try {
            // A scan cancelled while still queued skips the search but sets done all the same, so
            // a waiting thread wakes.
            if (!job->cancelled) paths = match(folder, pattern, recursive, job->cancelled);
        } catch (const std::exception& e) {
            failed = true;
            error = QString::fromUtf8(e.what());
        } catch (...) {
            failed = true;
            error = QStringLiteral("unknown error");
        }
        {
            std::lock_guard lock(job->mutex);
            job->paths = std::move(paths);
            job->error = error;
            job->failed = failed;
            job->done = true;
        }
        job->doneChanged.notify_all();
        // Queued to the GUI thread; dropped if this object is gone by then.
        QMetaObject::invokeMethod(this, [this, job] { deliver(job); }, Qt::QueuedConnection);
    });
}

bool FolderScan::isRunning() const
{
    // The scan counts as running until deliver has reported it, even if the worker has already
    // ended.
    if (!latest_ || latest_->delivered) return false;
    return true;
}

void FolderScan::waitForLatest()
{
    const std::shared_ptr<Job> job = latest_;
    if (!job || job->delivered) return;
    {
        std::unique_lock lock(job->mutex);
        job->doneChanged.wait(lock, [&] { return job->done; });
    }
    deliver(job);
}

void FolderScan::deliver(const std::shared_ptr<Job>& job)
{
    if (job != latest_ || job->delivered) return;  // superseded, or reported already
    // Set before emitting, so a handler that calls waitForLatest returns at once instead of
    // reporting again.
    job->delivered = true;
    if (job->failed) Q_EMIT failed(job->error);
    else Q_EMIT finished(job->paths);
}

}  // namespace tessary
