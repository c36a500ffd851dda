#include "series/SeriesThreads.h"

#include "series/FolderScan.h"
#include "series/ImageLoaderThread.h"

#include "core/PixelBuffers.h"
#include "core/SlotGuard.h"

#include <QTimer>

namespace tessary {

SeriesThreads::SeriesThreads(QObject* parent) : QObject(parent), folderWalk_(new FolderScan(this))
{
    folderWalk_->setObjectName(QStringLiteral("droppedFolderWalk"));
    auto* keptBlockAging = new QTimer(this);
    keptBlockAging->setObjectName(QStringLiteral("keptBlockAging"));
    connect(keptBlockAging, &QTimer::timeout, this, [] { core::pixel_buffers::dropKeptOlderThan(kKeptBlockLife); });
    keptBlockAging->start(kKeptBlockLife);
}

SeriesThreads::~SeriesThreads()
{
    stopAll();
}

void SeriesThreads::startSeriesLoader(std::vector<ImageRecord> sets, const ImageSetReaders& readers,
                                      std::function<void(int, ImageRecord)> onSet, std::function<void()> onFinished)
{
    retireImageLoader(seriesLoader_, this);
    auto* loader = new ImageLoaderThread(std::move(sets), readers);
    // A child until it ends: stopAll ends it before the owner goes.
    loader->setParent(this);
    seriesLoader_ = loader;
    const std::uint64_t serial = loader->serial();
    // Deliveries queued by a loader that has since been replaced are dropped here.
    auto isCurrent = [this, serial] {
        const auto* current = qobject_cast<const ImageLoaderThread*>(seriesLoader_.data());
        return current && current->serial() == serial;
    };
    // A few sets on their way at a time: the loader never runs far ahead of what the model has taken
    // (and given back beyond the budget), so the event queue holds no series of pixels.
    loader->limitUndelivered(2);
    loader->limitReadAheadBytes(decodedSets_.inFlightBytes());
    connect(loader, &ImageLoaderThread::images_loaded, this,
            [isCurrent, loader, onSet = std::move(onSet)](int index, const ImageRecord& set) {
                if (!isCurrent()) return;
                core::guarded("onImageLoaderThread", [&] { onSet(index, set); });
                loader->acknowledgeDelivery();
            });
    connect(loader, &ImageLoaderThread::load_finished, this, [isCurrent, onFinished = std::move(onFinished)] {
        if (isCurrent()) core::guarded("_on_images_load_finished", onFinished);
    });
    loader->start();
}

std::vector<int> SeriesThreads::indicesBeingRead() const
{
    std::vector<int> indices;
    for (const auto& [index, read] : setReads_) indices.push_back(index);
    return indices;
}

QThread* SeriesThreads::setReadLoader(int index) const
{
    const auto read = setReads_.find(index);
    return read == setReads_.end() ? nullptr : read->second.loader.data();
}

void SeriesThreads::startSetRead(int index, ImageRecord paths, const ImageSetReaders& readers,
                                 std::function<void(ImageRecord)> onRead)
{
    if (auto it = setReads_.find(index); it != setReads_.end()) {
        retireImageLoader(it->second.loader, this);
        setReads_.erase(it);
    }
    std::vector<ImageRecord> sets;
    sets.push_back(std::move(paths));
    auto* loader = new ImageLoaderThread(std::move(sets), readers);
    loader->setParent(this);
    const std::uint64_t serial = loader->serial();
    setReads_[index] = SetRead{loader, serial};
    connect(loader, &ImageLoaderThread::images_loaded, this,
            [this, index, serial, onRead = std::move(onRead)](int, const ImageRecord& set) {
                // A read cut off, or one of a series since replaced, delivers nothing.
                const auto read = setReads_.find(index);
                if (read == setReads_.end() || read->second.serial != serial) return;
                setReads_.erase(read);
                core::guarded("_on_set_reread", [&] { onRead(set); });
            });
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    loader->start();
}

void SeriesThreads::keepOnlySetReads(const std::set<int>& wanted)
{
    for (auto it = setReads_.begin(); it != setReads_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        retireImageLoader(it->second.loader, this);
        it = setReads_.erase(it);
    }
}

FolderScan& SeriesThreads::folderWalk()
{
    return *folderWalk_;
}

void SeriesThreads::cancelFolderWalk()
{
    folderWalk_->cancel();
}

void SeriesThreads::retireSeriesReads()
{
    retireImageLoader(seriesLoader_, this);
    keepOnlySetReads({});
}

void SeriesThreads::stopAll()
{
    folderWalk_->cancel();
    retireSeriesReads();
    // Retired loaders stay children until they end: none may be destroyed with this object while it runs.
    endLoaders(findChildren<ImageLoaderThread*>(Qt::FindDirectChildrenOnly), QDeadlineTimer(kEndWait));
}

}  // namespace tessary
