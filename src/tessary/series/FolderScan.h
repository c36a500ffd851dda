#pragma once
// Finding paths off the GUI thread, so that a huge tree does not freeze the dialog or the window:
// a folder matched against a filter (the load dialog's folder sources), or dropped paths expanded
// into the images of a series. Each start supersedes the work before it (which is told to stop);
// only the latest reports, on the GUI thread, through progress() while it runs and finished() or
// failed() at its end. cancel() stops it without a report. A walk may go on to prepare the series of
// the images it found (walkIntoSeries), so that the GUI thread only takes the finished records.
// Destroying a scan waits a moment for its worker; one blocked in the file system is left behind.

#include "tessary/series/ImageSeriesPaths.h"
#include "tessary/series/SeriesPreparation.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <optional>
#include <functional>
#include <memory>

namespace tessary {

class FolderScan : public QObject {
    Q_OBJECT
public:
    // Told the number of paths found so far, now and then, from the working thread.
    using Progress = std::function<void(qsizetype found)>;
    // (folder, pattern, recursive, cancelled) -> matches; matchFiles unless a test replaces it.
    using Matcher = std::function<QStringList(const QString&, const QString&, bool, const std::atomic_bool&)>;
    // (paths, cancelled, progress) -> the images of the series and the label-map files left out;
    // walkForImages unless a test replaces it.
    using Walker = std::function<ImageWalk(const QStringList&, const std::atomic_bool&, const Progress&)>;
    // (images, search, cancelled) -> their series; prepareSeries unless a test replaces it.
    using Preparer = std::function<PreparedSeries(const QStringList&, const LabelMapSearch&, const std::atomic_bool&)>;

    explicit FolderScan(QObject* parent = nullptr);
    ~FolderScan() override;

    // The folder's entries matching `pattern` that `keep` takes (all when it is empty); `keep` runs on
    // the working thread.
    using Keep = std::function<bool(const QString& path)>;
    void start(const QString& folder, const QString& pattern, bool recursive, Keep keep = {});
    // The images of `paths`, folders walked.
    void walk(const QStringList& paths);
    // The same, then the series of those images prepared with label maps looked for by `search`;
    // reported by seriesPrepared() just before finished().
    void walkIntoSeries(const QStringList& paths, const LabelMapSearch& search);
    // The latest work stops and reports nothing.
    void cancel();
    bool isRunning() const;
    // Waits for the latest work, up to `limit` when one is given, and reports it now (for a caller
    // that needs its result at once). False when it is still running after the limit.
    bool waitForLatest(std::optional<std::chrono::milliseconds> limit = std::nullopt);

    Matcher matcher;
    Walker walker;
    Preparer preparer;

Q_SIGNALS:
    void progress(qsizetype found);
    // The series a walkIntoSeries prepared (never null), with the images it was prepared from and the
    // number of the program's label-map files the walk left out.
    void seriesPrepared(const QStringList& paths, const std::shared_ptr<tessary::PreparedSeries>& series,
                        qsizetype labelMapFiles);
    void finished(const QStringList& paths);
    void failed(const QString& message);

private:
    struct Job;
    using Work = std::function<ImageWalk(const std::atomic_bool& cancelled, const Progress& found,
                                         std::shared_ptr<PreparedSeries>& series)>;
    void run(Work work);
    struct Relay;
    // Called on the worker, which may outlive `self`: it only posts through the relay.
    static void reportProgress(FolderScan* self, Relay& relay, const std::shared_ptr<Job>& job, qsizetype found);
    void deliver(const std::shared_ptr<Job>& job);

    // Posts to this object while it lives; a worker that outlives it (a walk blocked on a hung share)
    // posts nothing.
    std::shared_ptr<Relay> relay_;
    // Not a member: a pool is destroyed only once its worker ended, which may be never.
    QThreadPool* pool_;
    std::shared_ptr<Job> latest_;
};

}  // namespace tessary
