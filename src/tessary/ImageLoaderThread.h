#pragma once
// Reads image sets 2 to N of a series on a thread of its own, with the host readers, and hands each
// set to the window by a queued signal. It touches no widget and no window state: it works on its own
// copies of the path lists.
//
// A running loader can be told to stop (requestInterruption): it then ends after the set it is
// reading, without load_finished. Destroying a loader stops it and waits for it, so a window that
// owns its loader (as parent) never destroys a running thread.

#include "core/LabelMapDict.h"
#include "core/NdArray.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <vector>

namespace tessary {

class ImageLoaderThread : public QThread {
    Q_OBJECT
public:
    // One set: image, three references and label-map file; "" for none.
    struct PathRecord {
        QString image, ref1, ref2, ref3, mask;
    };

    // Pairs the lists element by element, up to the shortest.
    ImageLoaderThread(const QStringList& image_paths, const QStringList& ref1_paths, const QStringList& ref2_paths,
                      const QStringList& ref3_paths, const QStringList& mask_paths);
    ~ImageLoaderThread() override;

    // Consumed by run(): a second run finds it empty.
    std::vector<PathRecord> file_paths;

    // Distinguishes loaders even when a new one takes the address of a deleted one.
    std::uint64_t serial() const { return serial_; }

Q_SIGNALS:
    // Index i counts from 0 within this loader's lists (entry i + 1 of the series). A reference the
    // reader cannot give is the image itself (same buffer: images are never edited in place).
    // maps_substituted: the label-map file's maps did not fit the image and were replaced by zeros.
    void images_loaded(int index, core::NdArray image, core::NdArray ref1, core::NdArray ref2, core::NdArray ref3,
                       core::LabelMapDict maps, QString notes, bool maps_substituted);
    void load_finished();                 // every set was read and delivered
    void load_failed(QString message);    // a set failed; the loader stopped there

protected:
    void run() override;

private:
    std::uint64_t serial_;
};

// Stops the loader held in `slot` from delivering anything more to the window: its connections to
// `receiver` are cut, it is asked to stop, and it deletes itself once its thread has ended. `slot`
// is cleared.
void retireImageLoader(QPointer<QThread>& slot, QObject* receiver);

}  // namespace tessary
