/*
 * Runs folder matching and image walks on one worker thread and reports them as signals on the
 * thread of the object. The public starters wrap their task as a Work for run(), which cancels the
 * previous job, makes the new one latest_ and queues it. The worker fills the Job under its mutex,
 * wakes a waiter and posts deliver() through the Relay. Since deliver() passes over a job that is
 * no longer latest_ or was already delivered, waitForLatest() can deliver early and the posted
 * call then does nothing.
 */
#include "series/FolderScan.h"

#include "series/GlobMatcher.h"
#include "tessary/series/ImageSeriesPaths.h"

#include <QFileInfo>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace tessary {

// Shared by the scan and its workers, so it outlives the scan if a worker does. The mutex is held
// over both the owner check and the posting, so the destructor cannot clear the owner between
// them.
struct FolderScan::Relay {
    std::mutex mutex;
    FolderScan* owner = nullptr;  // none once the scan is gone

    template <typename F>
    void post(F&& call)
    {
        const std::lock_guard lock(mutex);
        // Queued to the GUI thread; dropped there if the object is gone by then.
        if (owner) QMetaObject::invokeMethod(owner, std::forward<F>(call), Qt::QueuedConnection);
    }
};

// Owned jointly by latest_, the worker and the posted calls, so a job that was cancelled or
// superseded stays valid until its worker is through with it.
struct FolderScan::Job {
    std::atomic_bool cancelled{false};
    std::atomic<qsizetype> found{0};
    std::atomic_bool progressQueued{false};  // one progress report on its way at most
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;          // guarded by mutex
    QStringList paths;          // written by the worker before done
    qsizetype labelMapFiles = 0;   // likewise: those a walk left out
    std::shared_ptr<PreparedSeries> series;   // likewise, from walkIntoSeries
    QString error;
    bool failed = false;
    bool delivered = false;     // GUI thread only
};

FolderScan::FolderScan(QObject* parent) : QObject(parent), relay_(std::make_shared<Relay>()), pool_(new QThreadPool)
{
    relay_->owner = this;
    matcher = [](const QString& folder, const QString& pattern, bool recursive, const std::atomic_bool& cancelled) {
        return matchFiles(folder, pattern, recursive, &cancelled);
    };
    walker = [](const QStringList& paths, const std::atomic_bool& cancelled, const Progress& found) {
        return walkForImages(paths, cancelled, found);
    };
    preparer = [](const QStringList& images, const LabelMapSearch& search, const std::atomic_bool& cancelled) {
        SeriesLists lists;
        lists.images = images;
        return prepareSeries(lists, search, &cancelled);
    };
    // With a single thread, a new job begins only when the superseded one has returned, so work
    // must heed its cancelled flag promptly.
    pool_->setMaxThreadCount(1);
}

FolderScan::~FolderScan()
{
    if (latest_) latest_->cancelled = true;
    {
        // Waits out a post in progress; from here on no worker can reach this object.
        const std::lock_guard lock(relay_->mutex);
        relay_->owner = nullptr;
    }
    // A cancelled walk ends at its next entry; one blocked in a system call is not waited for.
    if (pool_->waitForDone(100)) delete pool_;
}

void FolderScan::start(const QString& folder, const QString& pattern, bool recursive, Keep keep)
{
    // The matcher is copied into the task, so the worker never reads a member that may be replaced
    // or destroyed meanwhile.
    run([match = matcher, folder, pattern, recursive, keep = std::move(keep)](const std::atomic_bool& cancelled,
                                                                              const Progress&,
                                                                              std::shared_ptr<PreparedSeries>&) {
        QStringList paths = match(folder, pattern, recursive, cancelled);
        if (keep) paths.removeIf([&keep](const QString& path) { return !keep(path); });
        return ImageWalk{paths};
    });
}

void FolderScan::walk(const QStringList& paths)
{
    run([walk = walker, paths](const std::atomic_bool& cancelled, const Progress& found,
                               std::shared_ptr<PreparedSeries>&) { return walk(paths, cancelled, found); });
}

void FolderScan::walkIntoSeries(const QStringList& paths, const LabelMapSearch& search)
{
    run([walk = walker, prepare = preparer, paths, search](const std::atomic_bool& cancelled, const Progress& found,
                                                           std::shared_ptr<PreparedSeries>& series) {
        ImageWalk walked = walk(paths, cancelled, found);
        // When cancelled, the series stays null, which deliver() takes as nothing prepared.
        if (!cancelled) series = std::make_shared<PreparedSeries>(prepare(walked.images, search, cancelled));
        return walked;
    });
}

void FolderScan::run(Work work)
{
    if (latest_) latest_->cancelled = true;
    auto job = std::make_shared<Job>();
    latest_ = job;
    // The worker uses `this` only inside calls posted through the relay, which run only while the
    // object lives.
    pool_->start([this, relay = relay_, job, work = std::move(work)] {
        ImageWalk found;
        std::shared_ptr<PreparedSeries> series;
        QString error;
        bool failed = false;
        try {
            // A job cancelled while still queued skips its work but is marked done all the same.
            if (!job->cancelled)
                found = work(job->cancelled, [this, relay, job](qsizetype count) { reportProgress(this, *relay, job, count); }, series);
        } catch (const std::exception& e) {
            // No exception may leave the pool's thread, so it is carried over as the text for
            // failed().
            failed = true;
            error = QString::fromUtf8(e.what());
        } catch (...) {
            failed = true;
            error = QStringLiteral("unknown error");
        }
        {
            // The results and done change under one lock, so whoever sees done sees the complete
            // results.
            std::lock_guard lock(job->mutex);
            job->paths = std::move(found.images);
            job->labelMapFiles = found.labelMapFiles;
            job->series = std::move(series);
            job->error = error;
            job->failed = failed;
            job->done = true;
        }
        // A caller in waitForLatest() blocks the thread that would run the posted call, so only
        // this wakes it.
        job->doneChanged.notify_all();
        relay->post([this, job] { deliver(job); });
    });
}

void FolderScan::reportProgress(FolderScan* self, Relay& relay, const std::shared_ptr<Job>& job, qsizetype found)
{
    // Stored before the flag is tested: if counts 200 and 300 arrive while the report for 100 is
    // queued, that one report says 300.
    job->found = found;
    // However fast the worker counts, the GUI thread gets one report at a time, with the latest count.
    if (job->progressQueued.exchange(true)) return;
    relay.post([self, job] {
        // Cleared before the count is read, so a count arriving after the read queues a report of
        // its own and is not lost.
        job->progressQueued = false;
        if (job == self->latest_ && !job->delivered) Q_EMIT self->progress(job->found.load());
    });
}

void FolderScan::cancel()
{
    if (!latest_) return;
    latest_->cancelled = true;
    // Without latest_, the job's posted calls match nothing and are dropped.
    latest_.reset();
}

bool FolderScan::isRunning() const
{
    // Stays true after the worker has ended, until the result is delivered.
    return latest_ && !latest_->delivered;
}

bool FolderScan::waitForLatest(std::optional<std::chrono::milliseconds> limit)
{
    // Held by a copy, because a slot called from deliver() may start other work and replace
    // latest_.
    const std::shared_ptr<Job> job = latest_;
    if (!job || job->delivered) return true;
    {
        std::unique_lock lock(job->mutex);
        const auto done = [&] { return job->done; };
        if (!limit) job->doneChanged.wait(lock, done);
        else if (!job->doneChanged.wait_for(lock, *limit, done)) return false;
    }
    deliver(job);
    return true;
}

void FolderScan::deliver(const std::shared_ptr<Job>& job)
{
    if (job != latest_ || job->delivered) return;  // superseded, cancelled, or reported already
    // Set before the signals, so a slot that asks isRunning() or waits again finds this job
    // finished.
    job->delivered = true;
    if (job->failed) Q_EMIT failed(job->error);
    else {
        if (job->series) Q_EMIT seriesPrepared(job->paths, job->series, job->labelMapFiles);
        Q_EMIT finished(job->paths);
    }
}

}  // namespace tessary
