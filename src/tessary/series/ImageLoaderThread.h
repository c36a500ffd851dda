#pragma once
// Reads the image sets of a series on a thread of its own and hands each set to the window by a
// queued signal. It touches no widget and no window state: it works on its own copies of the sets'
// records, each carrying its own paths, so an image is always read with its own reference and
// label-map file. A set that cannot be read is delivered as a placeholder that says why, and the
// loader goes on with the next one.
//
// A running loader can be told to stop (stop(), which returns at once): it then ends after the set
// it is reading, without load_finished; a loader function running Python code is interrupted. A read
// blocked in a system call, or a loader function holding the GIL inside C code, cannot be
// interrupted: its owner waits a bounded time (endLoaders) and then leaves the thread to end on its
// own, never destroying it while it runs. Destroying a loader stops it and waits for it without a
// bound, so the owners of loaders end them with endLoaders first.

#include "series/ImageRecord.h"
#include "series/ImageSetReader.h"
#include "host/python/PythonRuntime.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <cstdint>
#include <vector>

namespace tessary {

class ImageLoaderThread : public QThread {
    Q_OBJECT
public:
    // `sets`: the records to read (their paths), in series order; `readers`: how to read them.
    explicit ImageLoaderThread(std::vector<ImageRecord> sets, ImageSetReaders readers = hostImageSetReaders());
    ~ImageLoaderThread() override;

    // Consumed by run(): a second run finds it empty.
    std::vector<ImageRecord> file_paths;

    // Asks the loader to end after the set it is reading, and interrupts a Python loader call.
    void stop();

    // At most `count` sets handed over and not yet taken (acknowledgeDelivery) at a time: the loader
    // then waits for its receiver instead of filling the receiver's event queue with decoded sets
    // while it is busy. Call before start(); without it there is no limit.
    void limitUndelivered(int count);
    // The receiver has taken a set (thread-safe).
    void acknowledgeDelivery();

    // With readers that may run at once (`concurrent`), sets are decoded ahead of delivery on up to
    // one worker per core but one, and at most `bytes` of them at a time besides the set awaited:
    // the first set is read alone, and its decoded size bounds the next ones. Call before start().
    void limitReadAheadBytes(std::int64_t bytes);
    // The limits it was given (an undelivered limit of 0: none).
    int undeliveredLimit() const { return undeliveredLimit_; }
    std::int64_t readAheadBytes() const { return readAheadBytes_; }

    // Distinguishes loaders even when a new one takes the address of a deleted one.
    std::uint64_t serial() const { return serial_; }

Q_SIGNALS:
    // Index i counts from 0 within this loader's sets (entry i + 1 of the series). `set` is the
    // record with its read part filled in (see readImageSet).
    void images_loaded(int index, tessary::ImageRecord set);
    void load_finished();   // every set was read and delivered

protected:
    void run() override;

private:
    ImageSetReaders readers_;
    host::python::CallStopper stopper_;
    int undeliveredLimit_ = 0;
    std::int64_t readAheadBytes_ = kDefaultReadAheadBytes;
    static constexpr std::int64_t kDefaultReadAheadBytes = std::int64_t{512} << 20;
    static constexpr int kMaxReadWorkers = 16;
    QSemaphore undelivered_;
    std::uint64_t serial_;
};

// Stops the loader held in `slot` from delivering anything more to the window: its connections to
// `receiver` are cut, it is asked to stop, and it deletes itself once its thread has ended. `slot`
// is cleared. Returns at once.
void retireImageLoader(QPointer<QThread>& slot, QObject* receiver);

// Ends `loaders` (retired ones: they delete themselves once ended) without keeping the caller past
// `deadline`: each is told to stop, those that end by then are deleted, the others lose their parent
// and are left to end, and delete themselves, on their own.
void endLoaders(const QList<ImageLoaderThread*>& loaders, QDeadlineTimer deadline);

}  // namespace tessary
