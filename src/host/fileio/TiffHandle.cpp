/*
 * Lets libtiff read from or write to a Qt device through callbacks that share one State. Seeks
 * only move the state's own position; reads and writes then bring the device to it. When writing,
 * bytes go straight to the device, and copies of small writes answer libtiff's read-backs.
 * Messages from libtiff gather in the state and become exceptions when opening fails, in fail()
 * and in close(). A writer ends with close(), since the destructor cannot report an error.
 */
#include "host/fileio/TiffHandle.h"

#include "host/fileio/FileIOError.h"

#include <algorithm>
#include <map>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace host {

// libtiff holds this object's address as its client handle and for messages, so it must stay put
// while the TIFF is open. It lives behind a unique_ptr, and moving a TiffHandle leaves the address
// unchanged.
struct TiffHandle::State {
    TIFF* tiff = nullptr;
    QIODevice* device = nullptr;
    // Our own position: devices refuse seeks past their end, libtiff makes them.
    std::uint64_t position = 0;
    // Reading: where the TIFF starts in the device, and its size from there.
    qint64 origin = 0;
    qint64 deviceSize = 0;
    // Writing: the end of what was written, and the small writes, for libtiff to read back.
    bool writing = false;
    bool keepWrites = true;  // off while strip data is written: libtiff never reads it back
    std::uint64_t end = 0;
    std::map<std::uint64_t, std::vector<std::uint8_t>> smallWrites;
    // The first libtiff error or failed device write. Nothing clears it, so close() throws even if
    // later calls succeeded.
    QString error;
    QStringList warnings;
};

namespace {

using State = TiffHandle::State;
State* stateOf(thandle_t h) { return static_cast<State*>(h); }

int onError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* state = static_cast<State*>(user);
    if (state->error.isEmpty()) state->error = QString::fromUtf8(text);
    (void)module;
    return 1;  // handled: keep libtiff from printing to standard error
}

int onWarning(TIFF*, void* user, const char*, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* state = static_cast<State*>(user);
    if (state->warnings.size() < 100) state->warnings << QString::fromUtf8(text);
    return 1;
}

tmsize_t deviceRead(thandle_t h, void* buffer, tmsize_t size)
{
    State* s = stateOf(h);
    if (size <= 0 || s->position >= static_cast<std::uint64_t>(s->deviceSize)) return 0;
    if (!s->device->seek(s->origin + static_cast<qint64>(s->position))) return -1;
    const qint64 got = s->device->read(static_cast<char*>(buffer), size);
    if (got > 0) s->position += static_cast<std::uint64_t>(got);
    return got;
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return -1; }

// Writes of up to this many bytes are kept: libtiff reads back only its header and directories.
constexpr std::size_t kKeptWriteBytes = 64 * 1024;

tmsize_t writeThrough(thandle_t h, void* buffer, tmsize_t size)
{
    State* s = stateOf(h);
    if (size < 0) return -1;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const auto n = static_cast<std::uint64_t>(size);
    if (s->device->pos() != static_cast<qint64>(s->position) && !s->device->seek(static_cast<qint64>(s->position))) return -1;
    for (std::uint64_t done = 0; done < n;) {
        const qint64 written = s->device->write(reinterpret_cast<const char*>(bytes + done), static_cast<qint64>(n - done));
        if (written <= 0) {
            if (s->error.isEmpty()) s->error = s->device->errorString();
            return -1;
        }
        done += static_cast<std::uint64_t>(written);
    }
    // Keep what libtiff may read back up to date, also where it writes over earlier bytes. Only the
    // kept writes that may overlap are looked at: none is longer than kKeptWriteBytes, so none that
    // starts that far before this write reaches it. A stack of n pages costs O(n log n), not O(n^2).
    const std::uint64_t first = s->position >= kKeptWriteBytes ? s->position - kKeptWriteBytes + 1 : 0;
    // For a write at 100000, first is 100000 - 65536 + 1 = 34465: a kept write of full length
    // starting at 34464 ends just before 100000.
    for (auto it = s->smallWrites.lower_bound(first); it != s->smallWrites.end() && it->first < s->position + n; ++it) {
        auto& [offset, kept] = *it;
        // A kept header of 8 bytes at 0 and a write of 4 bytes at 4 give from = 4 and to = 8, so
        // the header's last four bytes are replaced.
        const std::uint64_t from = std::max(offset, s->position), to = std::min(offset + kept.size(), s->position + n);
        if (from < to) std::memcpy(kept.data() + (from - offset), bytes + (from - s->position), to - from);
    }
    if (s->keepWrites && n <= kKeptWriteBytes) s->smallWrites[s->position].assign(bytes, bytes + n);
    s->position += n;
    s->end = std::max(s->end, s->position);
    return size;
}

// Answers from the kept writes alone, going on from one to the next where they adjoin. It stops at
// the first byte that was not kept, so the count can be short or zero.
tmsize_t readBack(thandle_t h, void* buffer, tmsize_t size)
{
    State* s = stateOf(h);
    auto* out = static_cast<std::uint8_t*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        auto it = s->smallWrites.upper_bound(s->position);
        if (it == s->smallWrites.begin()) break;
        --it;
        const auto& [offset, kept] = *it;
        if (s->position >= offset + kept.size()) break;
        const auto n = static_cast<tmsize_t>(std::min<std::uint64_t>(offset + kept.size() - s->position, static_cast<std::uint64_t>(size - done)));
        std::memcpy(out + done, kept.data() + (s->position - offset), static_cast<std::size_t>(n));
        done += n;
        s->position += static_cast<std::uint64_t>(n);
    }
    return done;
}

// SEEK_SET leaves the base at 0. The offset is unsigned, so target < base catches a sum that
// wrapped, which includes negative steps; the limit of 2^62 keeps positions within qint64. A
// refused seek leaves the position as it was.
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
toff_t writingSeek(thandle_t h, toff_t offset, int whence) { return seekTo(stateOf(h), offset, whence, stateOf(h)->end); }
toff_t deviceSize(thandle_t h) { return static_cast<toff_t>(stateOf(h)->deviceSize); }
toff_t writingSize(thandle_t h) { return stateOf(h)->end; }
// The device belongs to the caller, so closing the TIFF leaves it open.
int closeNothing(thandle_t) { return 0; }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

// Needed only during the open call: libtiff copies the settings into the TIFF, so they can be
// freed right after.
struct Options {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    ~Options() { TIFFOpenOptionsFree(options); }
};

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

// Nothing is left to close after a move or after close(). An error raised while closing here is
// recorded in the state and lost with it.
TiffHandle::~TiffHandle()
{
    if (state_ && state_->tiff) TIFFClose(state_->tiff);
}

// The TIFF starts at the device's current position: in a device of 1000 bytes at 200, origin is
// 200 and deviceSize 800. The device must outlive the handle.
TiffHandle TiffHandle::openForReading(QIODevice& device, const QString& name)
{
    auto state = std::make_unique<State>();
    state->device = &device;
    state->origin = device.pos();
    state->deviceSize = std::max<qint64>(0, device.size() - state->origin);
    // "m": no memory mapping (a file cut short by another program would crash a mapped read).
    state->tiff = openWith(state.get(), name, "rm", deviceRead, refuseWrite, deviceSeek, host::deviceSize);
    if (!state->tiff)
        throw FileIOError(state->error.isEmpty() ? QStringLiteral("not a TIFF file")
                                                 : QStringLiteral("not a readable TIFF file (%1)").arg(state->error));
    return TiffHandle(std::move(state));
}

// Positions count from the device's start here, since writeThrough adds no origin.
TiffHandle TiffHandle::createOnDevice(QIODevice& device, bool bigTiff)
{
    auto state = std::make_unique<State>();
    state->device = &device;
    state->writing = true;
    state->tiff = openWith(state.get(), QStringLiteral("label map"), bigTiff ? "w8m" : "wm", readBack, writeThrough,
                           writingSeek, writingSize);
    if (!state->tiff) throw FileIOError(QStringLiteral("cannot create a TIFF (%1)").arg(state->error));
    return TiffHandle(std::move(state));
}

TIFF* TiffHandle::get() const { return state_->tiff; }

std::uint64_t TiffHandle::sourceSize() const
{
    return state_->writing ? state_->end : static_cast<std::uint64_t>(state_->deviceSize);
}

QString TiffHandle::lastError() const { return state_->error; }

// Strips of up to 64 KiB would otherwise be copied into smallWrites and stay there for the
// handle's life.
bool TiffHandle::writeRawStrip(std::uint32_t strip, void* data, std::size_t size)
{
    state_->keepWrites = false;
    const bool written = TIFFWriteRawStrip(state_->tiff, strip, data, static_cast<tmsize_t>(size)) >= 0;
    state_->keepWrites = true;
    return written;
}

QStringList TiffHandle::takeWarnings() { return std::exchange(state_->warnings, {}); }

// Moves the device's own position, which does not disturb libtiff because deviceRead seeks before
// it reads. Near the end the result is shorter: offset 790 of 800 with size 64 gives at most 10
// bytes.
QByteArray TiffHandle::readBytes(std::uint64_t offset, std::size_t size) const
{
    const auto available = static_cast<std::uint64_t>(state_->deviceSize);
    if (state_->writing || offset >= available || !state_->device->seek(state_->origin + static_cast<qint64>(offset))) return {};
    return state_->device->read(static_cast<qint64>(std::min<std::uint64_t>(size, available - offset)));
}

void TiffHandle::fail(const QString& what) const
{
    if (state_->error.isEmpty()) throw FileIOError(what);
    throw FileIOError(QStringLiteral("%1 (%2)").arg(what, state_->error));
}

// The pointer is cleared first so that neither a second call nor the destructor, which still runs
// after the throw, closes the TIFF again. Errors are looked at last, because flushing and closing
// can still write.
void TiffHandle::close()
{
    if (!state_->tiff) return;
    TIFF* tiff = state_->tiff;
    state_->tiff = nullptr;
    TIFFFlush(tiff);
    TIFFClose(tiff);
    if (!state_->error.isEmpty()) throw FileIOError(QStringLiteral("libtiff failed: %1").arg(state_->error));
}

}  // namespace host
