#include "series/ImageLoaderThread.h"

#include "window/BrevantLog.h"

#include <QMetaType>

#include <algorithm>
#include <atomic>
#include <utility>

namespace tessary {

namespace {

std::uint64_t nextSerial()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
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

void ImageLoaderThread::run()
{
    std::vector<ImageRecord> sets = std::exchange(file_paths, {});
    // The loader functions' calls from this thread are the ones stop() interrupts.
    const host::python::StopperScope stoppable(stopper_);
    int index = 0;
    for (ImageRecord& set : sets) {
        if (isInterruptionRequested()) return;
        readImageSet(set, readers_);
        if (!set.load_failure.isEmpty()) core::logError(lcBrevant(), "%s", set.load_failure);
        if (undeliveredLimit_ > 0) {
            undelivered_.acquire();
            if (isInterruptionRequested()) return;
        }
        Q_EMIT images_loaded(index++, std::move(set));
        msleep(1);
    }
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
