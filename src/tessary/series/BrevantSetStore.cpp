// The series within its memory budget: sets shown least recently give their pixels back, and the
// shown image's neighbours (or a given-back image the user moved to) are read again off the GUI
// thread, with the series' own readers, so that stepping to a neighbour shows a decoded set.
#include "window/Brevant.h"

#include "window/BrevantInteraction.h"
#include "window/BrevantLog.h"
#include "series/ImageLoaderThread.h"
#include "core/SlotGuard.h"

#include <QStatusBar>
#include <QTimer>

namespace tessary {

namespace {

bool needsReading(const BrevantClass& window, int index)
{
    const ImageRecord* record = window.loadedRecord(index);
    return record && record->pixels_released && !record->readFailed();
}

}  // namespace

void BrevantClass::_read_sets_around(int index)
{
    const std::set<int> wanted{index, index + 1, index - 1};
    for (auto it = set_reads.begin(); it != set_reads.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        retireImageLoader(it->second.loader, this);
        it = set_reads.erase(it);
    }
    if (!series_readers) return;
    // The image to show first, alone: its neighbours are read once it is shown (they would only slow
    // its read down).
    const bool indexMissing = needsReading(*this, index);
    for (int i : {index, index + 1, index - 1}) {
        if (!needsReading(*this, i) || set_reads.contains(i) || (indexMissing && i != index)) continue;
        const ImageRecord& record = image_records[static_cast<std::size_t>(i)];
        ImageRecord paths;
        paths.img_fn = record.img_fn;
        paths.ref1_fn = record.ref1_fn;
        paths.ref2_fn = record.ref2_fn;
        paths.ref3_fn = record.ref3_fn;
        paths.mask_fn = record.mask_fn;
        std::vector<ImageRecord> sets;
        sets.push_back(std::move(paths));
        auto* loader = new ImageLoaderThread(std::move(sets), *series_readers);
        // Owned by the window: destroying it stops the read and waits for it.
        loader->setParent(this);
        const std::uint64_t serial = loader->serial();
        set_reads[i] = SetRead{loader, serial};
        connect(loader, &ImageLoaderThread::images_loaded, this, [this, i, serial](int, const ImageRecord& set) {
            core::guarded("_on_set_reread", [&] { _on_set_reread(i, serial, set); });
        });
        connect(loader, &QThread::finished, loader, &QObject::deleteLater);
        loader->start();
    }
}

void BrevantClass::_after_image_shown(int index)
{
    // Deferred to the next turn of the event loop, so that the user sees the image first.
    QTimer::singleShot(0, this, [this, index] {
        if (currentImageIndex(*this) != index) return;
        core::guarded("_after_image_shown", [&] {
            _read_sets_around(index);
            _fit_decoded_sets(index);
        });
    });
}

void BrevantClass::_on_set_reread(int index, std::uint64_t serial, ImageRecord set)
{
    // A read cut off, or one of a series since replaced, delivers nothing.
    const auto read = set_reads.find(index);
    if (read == set_reads.end() || read->second.serial != serial) return;
    set_reads.erase(read);
    ImageRecord* record = loadedRecord(index);
    if (!record || !record->pixels_released) return;
    const QString failure = set.load_failure;
    const bool current = index == currentImageIndex(*this);
    if (!adoptRereadSet(*record, std::move(set))) {
        core::logError(lcBrevant(), "Could not read image %d again: %s", index + 1, failure);
        if (current && statusbar) statusbar->showMessage(failure.isEmpty() ? QStringLiteral("Could not read the image again.") : failure);
        return;
    }
    if (current) {
        if (statusbar && statusbar->currentMessage().startsWith(QLatin1String("Loading image "))) statusbar->clearMessage();
        updateImageShow(index);
    } else {
        _fit_decoded_sets(currentImageIndex(*this));
    }
}

void BrevantClass::_fit_decoded_sets(int anchor)
{
    // Sets that cannot be read again keep their pixels; so does the current image, whatever the anchor.
    if (!series_readers) return;
    decoded_sets.fit(image_records, anchor, {anchor - 1, anchor, anchor + 1, currentImageIndex(*this)});
}

void BrevantClass::_retire_set_reads()
{
    for (auto& [index, read] : set_reads) retireImageLoader(read.loader, this);
    set_reads.clear();
}

}  // namespace tessary
