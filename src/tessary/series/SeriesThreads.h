#pragma once
// Every thread that works for a series, in one owner: the series loader (every set of a load), the
// reads of sets whose pixels were given back (the shown image's neighbours, or a given-back image the
// user moved to), the store that decides which sets keep their pixels, and the walk of dropped
// folders. The series model owns it; stopAll() ends them first when the window goes, keeping the GUI
// thread at most kEndWait: a thread blocked where no stop reaches it is left to end on its own.
//
// What a thread reads comes back to the GUI thread by queued signals; a read that was cut off or
// belongs to a series since replaced delivers nothing (its serial no longer matches).

#include "series/DecodedSetStore.h"
#include "series/ImageRecord.h"
#include "series/ImageSetReader.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace tessary {

class FolderScan;

class SeriesThreads : public QObject {
    Q_OBJECT
public:
    explicit SeriesThreads(QObject* parent = nullptr);
    ~SeriesThreads() override;

    // ---- the series loader ----
    // Reads `sets` (records holding their paths) in order, handing each to `onSet` with its index
    // within `sets`, then calls `onFinished`. Replaces (retires) the loader of an earlier load.
    void startSeriesLoader(std::vector<ImageRecord> sets, const ImageSetReaders& readers,
                           std::function<void(int index, ImageRecord set)> onSet, std::function<void()> onFinished);
    // The loader of the latest load (the window's `imageLoaderThread_img`); null before the first.
    QThread* seriesLoader() const { return seriesLoader_.data(); }

    // ---- reads of given-back sets, by image index ----
    bool isReading(int index) const { return setReads_.contains(index); }
    std::vector<int> indicesBeingRead() const;
    // The thread reading image `index`; null when none is.
    QThread* setReadLoader(int index) const;
    // Reads the record `paths` (image `index`) with `readers`; `onRead` receives it unless the read
    // is cut off first.
    void startSetRead(int index, ImageRecord paths, const ImageSetReaders& readers,
                      std::function<void(ImageRecord set)> onRead);
    // Cuts off every read of an image other than those in `wanted`.
    void keepOnlySetReads(const std::set<int>& wanted);

    // Which sets keep their decoded pixels, within the memory budget.
    DecodedSetStore& decodedSets() { return decodedSets_; }

    // ---- the walk of dropped folders (created on first use) ----
    FolderScan& folderWalk();
    // A walk still running stops and reports nothing.
    void cancelFolderWalk();

    // Retires the series loader and every set read (a new series, or the series cleared).
    void retireSeriesReads();
    // Ends everything: the walk is cancelled, the loader and the reads (retired ones too) are told to
    // stop, and those that end within kEndWait are deleted; the others are left to end on their own.
    void stopAll();

    // How long ending the threads may keep the GUI thread.
    static constexpr std::chrono::milliseconds kEndWait{100};
    // How long the blocks of given-back sets wait for a read to take them before they return to
    // the system.
    static constexpr std::chrono::milliseconds kKeptBlockLife{1000};

private:
    struct SetRead {
        QPointer<QThread> loader;
        std::uint64_t serial = 0;
    };
    QPointer<QThread> seriesLoader_;
    std::map<int, SetRead> setReads_;
    DecodedSetStore decodedSets_;
    FolderScan* folderWalk_ = nullptr;
};

}  // namespace tessary
