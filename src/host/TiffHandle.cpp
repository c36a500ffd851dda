/*
 * Runs libtiff through callbacks over a Qt device for reading or a byte vector for writing.
 * libtiff carries a pointer to the handle's State, where the callbacks find the source, the
 * position and the first error. State lives on the heap so that this pointer stays valid when the
 * handle is moved. A writer should end with close(), which reports failures; the destructor closes
 * without reporting.
 */
#include "host/TiffHandle.h"

#include "host/FileIOError.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace host {

// Either `device` or `sink` is set, never both, and neither is owned: both must outlive the
// handle.
struct TiffHandle::State {
    TIFF* tiff = nullptr;
    // Reading: a device and our own position (devices refuse seeks past their end).
    QIODevice* device = nullptr;
    // Where the TIFF begins in the device. With an origin of 100, libtiff's offset 8 is read at
    // 108.
    qint64 origin = 0;
    qint64 deviceSize = 0;
    // Writing: a memory buffer.
    std::vector<std::uint8_t>* sink = nullptr;
    // Used for reading as well; counted from the start of the TIFF, not of the device.
    std::uint64_t position = 0;
    QString error;
};

namespace {

using State = TiffHandle::State;
State* stateOf(thandle_t h) { return static_cast<State*>(h); }

// Keeps the first message and drops later ones. Text beyond 511 bytes is cut off.
int onError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* state = static_cast<State*>(user);
    if (state->error.isEmpty()) state->error = QString::fromUtf8(text);
    (void)module;
    return 1;  // handled: keep libtiff from printing to standard error
}

// Returning 1 marks the warning as handled, so it is neither printed nor taken for an error.
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Returns 0 at or past the end and -1 on a failed seek. After a short read the position advances
// only by the bytes received.
tmsize_t deviceRead(thandle_t h, void* buffer, tmsize_t size)
{
    State* s = stateOf(h);
    if (size <= 0 || s->position >= static_cast<std::uint64_t>(s->deviceSize)) return 0;
    if (!s->device->seek(s->origin + static_cast<qint64>(s->position))) return -1;
    const qint64 got = s->device->read(static_cast<char*>(buffer), size);
    if (got > 0) s->position += static_cast<std::uint64_t>(got);
    return got;
}

tmsize_t memoryRead(thandle_t h, void* buffer, tmsize_t size)
{
    State* s = stateOf(h);
    const std::uint64_t end = s->sink->size();
    if (size <= 0 || s->position >= end) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), end - s->position));
    std::memcpy(buffer, s->sink->data() + s->position, n);
    s->position += n;
    return static_cast<tmsize_t>(n);
}

// Overwrites existing bytes and grows the buffer as needed. Writing 4 bytes at position 10 of an
// 8-byte buffer resizes it to 14, with bytes 8 and 9 zero.
tmsize_t memoryWrite(thandle_t h, void* buffer, tmsize_t size)
{
    State* s = stateOf(h);
    if (size < 0) return -1;
    const std::uint64_t end = s->position + static_cast<std::uint64_t>(size);
    if (end > s->sink->size()) s->sink->resize(static_cast<std::size_t>(end));
    std::memcpy(s->sink->data() + s->position, buffer, static_cast<std::size_t>(size));
    s->position = end;
    return size;
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return -1; }

// A target past the end is allowed, since a later write can fill the gap. A sum that wraps around
// or exceeds 2^62 gives -1 and leaves the position as it was.
toff_t seekTo(State* s, toff_t offset, int whence, std::uint64_t size)
{
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = s->position;
    else if (whence == SEEK_END) base = size;
    const std::uint64_t target = base + offset;
    if (target < base || target > (std::uint64_t{1} << 62)) return static_cast<toff_t>(-1);
    s->position = target;
    return target;
}

toff_t deviceSeek(thandle_t h, toff_t offset, int whence)
{
    return seekTo(stateOf(h), offset, whence, static_cast<std::uint64_t>(stateOf(h)->deviceSize));
}
toff_t memorySeek(thandle_t h, toff_t offset, int whence) { return seekTo(stateOf(h), offset, whence, stateOf(h)->sink->size()); }
toff_t deviceSize(thandle_t h) { return static_cast<toff_t>(stateOf(h)->deviceSize); }
toff_t memorySize(thandle_t h) { return stateOf(h)->sink->size(); }
int closeNothing(thandle_t) { return 0; }
// Returning 0 says that mapping is not available, so libtiff uses the read callback.
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

// Needed only during the open call; the destructor frees the options however openWith ends.
struct Options {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    ~Options() { TIFFOpenOptionsFree(options); }
};

// `state` serves both as the callbacks' handle and as the error handler's user data, so it must
// live until TIFFClose returns.
TIFF* openWith(State* state, const QString& name, const char* mode, TIFFReadWriteProc read, TIFFReadWriteProc write,
               TIFFSeekProc seek, TIFFSizeProc size)
{
    Options options;
    TIFFOpenOptionsSetErrorHandlerExtR(options.options, onError, state);
    TIFFOpenOptionsSetWarningHandlerExtR(options.options, onWarning, state);
    // No single allocation inside libtiff may exceed this, whatever a damaged file claims.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.options, tmsize_t{1} << 31);
    return TIFFClientOpenExt(name.toUtf8().constData(), mode, state, read, write, seek, closeNothing, size, mapNothing,
                             unmapNothing, options.options);
}

}  // namespace

TiffHandle::TiffHandle(std::unique_ptr<State> state) : state_(std::move(state)) {}
TiffHandle::TiffHandle(TiffHandle&&) noexcept = default;
TiffHandle& TiffHandle::operator=(TiffHandle&&) noexcept = default;

TiffHandle::~TiffHandle()
{
    // state_ is null after a move and tiff is null after close(). TIFFClose may still call the
    // callbacks, so it has to run before state_ is destroyed.
    if (state_ && state_->tiff) TIFFClose(state_->tiff);
}

TiffHandle TiffHandle::openForReading(QIODevice& device, const QString& name)
{
    auto state = std::make_unique<State>();
    state->device = &device;
    state->origin = device.pos();
    // Counts from the current position: a 1000-byte device at position 200 has a size of 800 here.
    state->deviceSize = std::max<qint64>(0, device.size() - state->origin);
    // "m": no memory mapping (a file cut short by another program would crash a mapped read).
    state->tiff = openWith(state.get(), name, "rm", deviceRead, refuseWrite, deviceSeek, host::deviceSize);
    if (!state->tiff)
        throw FileIOError(state->error.isEmpty() ? QStringLiteral("not a TIFF file")
                                                 : QStringLiteral("not a readable TIFF file (%1)").arg(state->error));
    return TiffHandle(std::move(state));
}

TiffHandle TiffHandle::createInMemory(std::vector<std::uint8_t>& sink, bool bigTiff)
{
    auto state = std::make_unique<State>();
    state->sink = &sink;
    sink.clear();
    // The "8" in the mode asks for a BigTIFF with 64-bit offsets.
    state->tiff = openWith(state.get(), QStringLiteral("label map"), bigTiff ? "w8m" : "wm", memoryRead, memoryWrite,
                           memorySeek, memorySize);
    if (!state->tiff) throw FileIOError(QStringLiteral("cannot create a TIFF (%1)").arg(state->error));
    return TiffHandle(std::move(state));
}

TIFF* TiffHandle::get() const { return state_->tiff; }

// For a writer this is the number of bytes in the buffer so far, which grows until close().
std::uint64_t TiffHandle::sourceSize() const
{
    return state_->sink ? state_->sink->size() : static_cast<std::uint64_t>(state_->deviceSize);
}

QString TiffHandle::lastError() const { return state_->error; }

void TiffHandle::fail(const QString& what) const
{
    if (state_->error.isEmpty()) throw FileIOError(what);
    throw FileIOError(QStringLiteral("%1 (%2)").arg(what, state_->error));
}

void TiffHandle::close()
{
    if (!state_->tiff) return;
    TIFF* tiff = state_->tiff;
    // Cleared first, so that the destructor does not close the handle again when this method
    // throws. A second close() does nothing.
    state_->tiff = nullptr;
    TIFFFlush(tiff);
    TIFFClose(tiff);
    // Read only after TIFFClose, because closing can write too. An error recorded earlier in the
    // handle's life also throws here.
    if (!state_->error.isEmpty()) throw FileIOError(QStringLiteral("libtiff failed: %1").arg(state_->error));
}

}  // namespace host
