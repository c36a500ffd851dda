#pragma once
// What the loading benchmarks share: generated 16-bit images, and waiting for a series to be read.

#include "window/Brevant.h"
#include "host/plot/TessaryPlot.h"
#include "views/Fenwix.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QThread>

#include <tiffio.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// A positive whole number from the environment variable `name`, else `fallback`.
inline int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The middle value (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A size field of /proc/self/status (VmHWM:, VmRSS:), in megabytes; 0 where there is none.
inline double statusMB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name)) return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Resets the peak resident memory to what is resident now (Linux), and reads it, in megabytes.
inline void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}
inline double peakResidentMB()
{
    return statusMB("VmHWM:");
}

// Drops `files` from the page cache, and nothing else of the machine's: each file's pages are
// written out first (fdatasync), then given up (posix_fadvise DONTNEED). Needs no privileges; false
// when a file could not be opened.
inline bool evictFromPageCache(const QStringList& files)
{
    bool all = true;
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            all = false;
            continue;
        }
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    return all;
}

// An uncompressed 16-bit grey TIFF of width x height, its rows a ramp shifted by `seed`.
inline void writeRampTiff16(const QString& path, int width, int height, int seed)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff) return;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>((x * 7 + y * 3 + seed * 131) & 0xffff);
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tiff);
}

// The same, side x side.
inline void writeRampTiff16(const QString& path, int side, int seed = 0)
{
    writeRampTiff16(path, side, side, seed);
}

// Every set of a load is read by the loader, the first too: the event loop runs until view A shows
// the first set's image (false after a minute without it).
inline bool waitForFirstImage(tessary::BrevantClass& window)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        const tessary::ImageRecord* first = window.series().usableRecord(0);
        const auto& shown = window.widget_labeler_a->tessary_plot->imageData;
        if (first && shown && shown->data() == first->img.data()) return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return false;
}

// The loader waits for the window to take its sets: the event loop runs until it has ended.
inline void finishBackgroundLoad(tessary::BrevantClass& window)
{
    if (QThread* loader = window.imageLoaderThread_img()) {
        QEventLoop loop;
        QObject::connect(loader, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (!loader->isFinished()) loop.exec();
        loader->wait();
    }
    QCoreApplication::processEvents();
}
