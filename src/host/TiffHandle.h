#pragma once
// One libtiff handle per call, over a Qt device (reading) or a growing memory buffer (writing).
// libtiff's messages go to this handle only (never to the process-wide handlers), so that two
// threads can each read or write their own file at the same time.

#include <QIODevice>
#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class TiffHandle {
public:
    // Opens a TIFF (classic or BigTIFF) for reading from the device at its current position.
    // `name` appears in libtiff's messages. Throws FileIOError when the bytes are not a TIFF.
    static TiffHandle openForReading(QIODevice& device, const QString& name);
    // Creates a TIFF in memory; the bytes are in `sink` after close().
    static TiffHandle createInMemory(std::vector<std::uint8_t>& sink, bool bigTiff);

    TiffHandle(TiffHandle&&) noexcept;
    TiffHandle& operator=(TiffHandle&&) noexcept;
    ~TiffHandle();

    TIFF* get() const;
    // Bytes of the source, for plausibility checks of what the file claims.
    std::uint64_t sourceSize() const;
    // libtiff's last error message for this handle, or "" when there was none.
    QString lastError() const;
    // Throws FileIOError with `what`, followed by libtiff's message when it gave one.
    [[noreturn]] void fail(const QString& what) const;
    // Finishes writing; throws FileIOError when libtiff reports a failure.
    void close();

    struct State;

private:
    explicit TiffHandle(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace host
