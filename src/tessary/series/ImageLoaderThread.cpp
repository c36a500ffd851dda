#include "series/ImageLoaderThread.h"

#include "series/DecodedSetStore.h"
#include "log/BrevantLog.h"

#include "core/ParallelFor.h"

#include <QMetaType>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <future>
#include <utility>

namespace tessary {

namespace {

std::uint64_t nextSerial()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Reads run a little below the GUI thread: a step's own drawing (on the GUI thread and the pool it
// splits work over) goes first, and reads ahead take the cores it leaves. On Linux a nice value is
// the calling thread's alone.
void yieldToTheGuiThread()
{
#if defined(Q_OS_LINUX)
    constexpr int kReadNiceness = 4;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current < kReadNiceness) ::setpriority(PRIO_PROCESS, thread, kReadNiceness);
#endif
    core::runLoopsBehindTheScreen();
}

void registerPayloadTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<core::NdArray>();
        qRegisterMetaType<core::LabelMapDict>();
        qRegisterMetaType<tessary::ImageRecord>();
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace

ImageLoaderThread::ImageLoaderThread(std::vector<ImageRecord> sets, ImageSetReaders readers)
    : QThread(nullptr), file_paths(std::move(sets)), readers_(std::move(readers)), serial_(nextSerial())
{
    registerPayloadTypes();
}

ImageLoaderThread::~ImageLoaderThread()
{
    stop();
    wait();
}

void ImageLoaderThread::stop()
{
    requestInterruption();
    stopper_.stop();
    // A loader waiting for its receiver wakes, sees the request and ends.
    if (undeliveredLimit_ > 0) undelivered_.release(undeliveredLimit_ + 1);
}

void ImageLoaderThread::limitUndelivered(int count)
{
    undeliveredLimit_ = std::max(0, count);
    undelivered_.release(undeliveredLimit_);
}

void ImageLoaderThread::acknowledgeDelivery()
{
    if (undeliveredLimit_ > 0) undelivered_.release();
}

void ImageLoaderThread::limitReadAheadBytes(std::int64_t bytes)
{
    readAheadBytes_ = std::max<std::int64_t>(bytes, 0);
}

void ImageLoaderThread::run()
{
    std::vector<ImageRecord> sets = std::exchange(file_paths, {});
    yieldToTheGuiThread();
    // The loader functions' calls from this thread are the ones stop() interrupts.
    const host::python::StopperScope stoppable(stopper_);
    // The host's readers decode several sets at once, ahead of delivery: a cached series is read at
    // the speed of memory, not of one core. One core is left to the GUI thread, which shows and
    // takes the sets meanwhile. Delivery stays in series order.
    const int workers =
        readers_.concurrent && sets.size() > 1 ? std::clamp(QThread::idealThreadCount() - 1, 1, kMaxReadWorkers) : 0;
    std::int64_t largestSet = 0;   // bytes; 0 until a set was decoded, so the first is read alone
    auto readsAhead = [&]() -> std::size_t {
        if (workers <= 1 || largestSet <= 0) return 0;
        return static_cast<std::size_t>(std::min<std::int64_t>(workers - 1, readAheadBytes_ / largestSet));
    };
    std::deque<std::future<void>> reading;
    std::size_t next = 0;
    auto readAhead = [&](std::size_t index) {
        // The set about to be awaited always starts, so that there is one to wait for; a stop only
        // keeps those ahead of it from starting.
        while (next < sets.size() && next <= index + readsAhead() && (next <= index || !isInterruptionRequested())) {
            ImageRecord& set = sets[next++];
            reading.push_back(std::async(std::launch::async, [&set, this] {
                yieldToTheGuiThread();
                readImageSet(set, readers_);
            }));
        }
    };
    for (std::size_t index = 0; index < sets.size(); ++index) {
        if (isInterruptionRequested()) break;
        ImageRecord& set = sets[index];
        if (workers > 0) {
            readAhead(index);
            reading.front().get();
            reading.pop_front();
            largestSet = std::max(largestSet, decodedBytes(set));
            readAhead(index + 1);   // the worker just freed starts at once, not after the delivery
        } else {
            readImageSet(set, readers_);
        }
        if (!set.load_failure.isEmpty()) core::logError(lcBrevant(), "%s", set.load_failure);
        if (undeliveredLimit_ > 0) {
            undelivered_.acquire();
            if (isInterruptionRequested()) break;
        }
        Q_EMIT images_loaded(static_cast<int>(index), std::move(set));
        msleep(1);
    }
    // Reads still under way end before their sets go (each is one set: a short wait).
    reading.clear();
    if (!isInterruptionRequested()) Q_EMIT load_finished();
}

void retireImageLoader(QPointer<QThread>& slot, QObject* receiver)
{
    QThread* thread = slot.data();
    slot.clear();
    if (!thread) return;
    QObject::disconnect(thread, nullptr, receiver, nullptr);
    if (auto* loader = qobject_cast<ImageLoaderThread*>(thread)) loader->stop();
    else thread->requestInterruption();
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (!thread->isRunning()) thread->deleteLater();   // never started, or already ended
}

void endLoaders(const QList<ImageLoaderThread*>& loaders, QDeadlineTimer deadline)
{
    for (ImageLoaderThread* loader : loaders) loader->stop();
    for (ImageLoaderThread* loader : loaders) {
        if (loader->wait(deadline)) {
            delete loader;
            continue;
        }
        // Blocked where no stop reaches it: a QThread destroyed while it runs ends the program, so
        // this one is never destroyed by its owner; it deletes itself when (if ever) it ends.
        core::logWarning(lcBrevant(), "A loader thread did not stop within the wait for it; it is left to end on its own.");
        loader->setParent(nullptr);
        QObject::connect(loader, &QThread::finished, loader, &QObject::deleteLater, Qt::UniqueConnection);
    }
}

}  // namespace tessary
