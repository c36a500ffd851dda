#pragma once
// One libtiff handle per call, over a Qt device: reading from it, or writing straight into it.
// libtiff's messages go to this handle only (never to the process-wide handlers), so that two
// threads can each read or write their own file at the same time.

#include <QIODevice>
#include <QString>
#include <QStringList>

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
    // Creates a TIFF written into `device` as libtiff goes (image data is not kept in memory). The
    // device must be empty and seekable; libtiff's reads of what it wrote are answered from the
    // small writes (headers, directories), which are kept; strip data is not.
    static TiffHandle createOnDevice(QIODevice& device, bool bigTiff);

    TiffHandle(TiffHandle&&) noexcept;
    TiffHandle& operator=(TiffHandle&&) noexcept;
    ~TiffHandle();

    TIFF* get() const;
    // Bytes of the source, for plausibility checks of what the file claims.
    std::uint64_t sourceSize() const;
    // libtiff's last error message for this handle, or "" when there was none.
    QString lastError() const;
    // libtiff's warnings since the last call (it warns, for example, when it drops a tag it cannot
    // read): the first 100 of them.
    QStringList takeWarnings();
    // `size` bytes of the source from `offset` (fewer where it ends), for reading a directory's own entries.
    QByteArray readBytes(std::uint64_t offset, std::size_t size) const;
    // Throws FileIOError with `what`, followed by libtiff's message when it gave one.
    [[noreturn]] void fail(const QString& what) const;
    // Writes one strip's already compressed data (TIFFWriteRawStrip), which is not kept for
    // libtiff to read back; false when libtiff fails.
    bool writeRawStrip(std::uint32_t strip, void* data, std::size_t size);
    // Finishes writing; throws FileIOError when libtiff reports a failure.
    void close();

    struct State;

private:
    explicit TiffHandle(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace host
