/*
 * Reads the sets of an image series one after another on a worker thread and emits each as soon as
 * it is complete. The constructor pairs the path lists into records, and run takes them over and
 * turns each into an image, three references and label maps fitted to the image's shape. A stop
 * request is honoured only between sets, which both the destructor and retireImageLoader rely on
 * to end the thread in an orderly way.
 */
#include "ImageLoaderThread.h"

#include "BrevantLog.h"
#include "BrevantMasks.h"
#include "LabelMapFit.h"
#include "host/FileIO.h"

#include <QMetaType>

#include <algorithm>
#include <atomic>

namespace tessary {

namespace {

// The first loader gets 1; the counter is atomic, so two loaders created at the same time still
// get different numbers.
std::uint64_t nextSerial()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

void registerPayloadTypes()
{
    // Queued signals need their argument types known to Qt's meta-type system; the static
    // initialiser registers them once, before the first loader can emit.
    static const bool registered = [] {
        qRegisterMetaType<core::NdArray>();
        qRegisterMetaType<core::LabelMapDict>();
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace

ImageLoaderThread::ImageLoaderThread(const QStringList& image_paths, const QStringList& ref1_paths,
                                     const QStringList& ref2_paths, const QStringList& ref3_paths,
                                     const QStringList& mask_paths)
    : QThread(nullptr), serial_(nextSerial())
{
    registerPayloadTypes();
    // Lists of 5, 5, 5, 5 and 4 paths give 4 records, so no index runs past the end of a list.
    const qsizetype count = std::min({image_paths.size(), ref1_paths.size(), ref2_paths.size(), ref3_paths.size(),
                                      mask_paths.size()});
    file_paths.reserve(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        file_paths.push_back({image_paths[i], ref1_paths[i], ref2_paths[i], ref3_paths[i], mask_paths[i]});
}

ImageLoaderThread::~ImageLoaderThread()
{
    // The request must come before the wait, which can last as long as the set being read;
    // destroying a running QThread would abort the program.
    requestInterruption();
    wait();
}

void ImageLoaderThread::run()
{
    const std::vector<PathRecord> records = std::exchange(file_paths, {});
    try {
        int index = 0;
        for (const PathRecord& record : records) {
            if (isInterruptionRequested()) return;
            // An unreadable image becomes a 512 x 512 placeholder instead of being skipped, so
            // index stays in step with the path lists.
            core::NdArray image =
                host::FileIO::read_image_file(record.image).value_or(core::NdArray(core::DType::UInt8, {512, 512}));
            auto reference = [&image](const QString& path) {
                return host::FileIO::read_image_file(path).value_or(image);
            };
            core::NdArray ref1 = reference(record.ref1);
            core::NdArray ref2 = reference(record.ref2);
            core::NdArray ref3 = reference(record.ref3);
            host::LabelMapRead read = host::FileIO::read_label_map(record.mask);
            const SpatialShape shape = *_spatial_shape(image);
            // Checked on the maps as read, because after normalising they all have the image's
            // shape and a misfit no longer shows.
            const bool substituted = _any_map_cannot_fit(read.maps, shape);
            core::LabelMapDict maps = _normalize_mask_dict(read.maps, shape);
            const QString notes = read.maps ? read.notes : QString();
            Q_EMIT images_loaded(index, std::move(image), std::move(ref1), std::move(ref2), std::move(ref3),
                                 std::move(maps), notes, substituted);
            ++index;
            msleep(1);
        }
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        core::logError(lcBrevant(), "Error loading images: %s", message);
        Q_EMIT load_failed(message);
        return;
    }
    if (!isInterruptionRequested()) Q_EMIT load_finished();
}

void retireImageLoader(QPointer<QThread>& slot, QObject* receiver)
{
    QThread* thread = slot.data();
    slot.clear();
    if (!thread) return;
    QObject::disconnect(thread, nullptr, receiver, nullptr);
    thread->requestInterruption();
    // Connected before the isRunning test, so a thread that ends between the two lines is still
    // deleted. Both paths may call deleteLater, which Qt allows.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (!thread->isRunning()) thread->deleteLater();   // never started, or already ended
}

}  // namespace tessary
