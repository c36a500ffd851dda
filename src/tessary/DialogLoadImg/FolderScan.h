#pragma once
// A folder scan run off the GUI thread, so that a huge tree does not freeze the dialog. Each start
// supersedes the scan before it (which is told to stop); only the latest scan reports, on the GUI
// thread, through finished() or failed().

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

namespace tessary {

class FolderScan : public QObject {
    Q_OBJECT
public:
    // (folder, pattern, recursive, cancelled) -> matches; matchFiles unless a test replaces it.
    using Matcher = std::function<QStringList(const QString&, const QString&, bool, const std::atomic_bool&)>;

    explicit FolderScan(QObject* parent = nullptr);
    ~FolderScan() override;

    void start(const QString& folder, const QString& pattern, bool recursive);
    bool isRunning() const;
    // Waits for the latest scan and reports it now (for a caller that needs its result at once).
    void waitForLatest();

    Matcher matcher;

Q_SIGNALS:
    void finished(const QStringList& paths);
    void failed(const QString& message);

private:
    struct Job;
    void deliver(const std::shared_ptr<Job>& job);

    QThreadPool pool_;
    std::shared_ptr<Job> latest_;
};

}  // namespace tessary
