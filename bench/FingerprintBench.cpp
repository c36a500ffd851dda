// What recording each label-map file's image costs a load: the pixel fingerprint of a set's image,
// taken as a load takes it (by the decode, strip by strip, while the pixels are in cache), against
// the read of a whole set as a load reads it (here an image without references or a label-map file),
// at 2048² and 16384² (16-bit, files cached). The reads alternate A B B A, so that a drift of the
// machine falls on both: A decodes with the fingerprint, B without it; the difference is the
// fingerprint's share. For comparison, C takes it after the decode (a second pass over memory the
// decode has left), as loads did before. The goal is at most 5 % of the set read.
#include "BenchSeriesFiles.h"

#include "core/PixelFingerprint.h"
#include "series/ImageSetReader.h"
#include "host/fileio/FileIO.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double timedMs(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const tessary::ImageSetReaders readers = tessary::hostImageSetReaders();
    std::printf("fingerprint share of a set read (medians; A B B A rounds)\n");
    for (const int side : {2048, 16384}) {
        const QString path = dir.filePath(QStringLiteral("img%1.tif").arg(side));
        writeRampTiff16(path, side, side);
        std::uint64_t sink = 0;
        auto withFingerprint = [&] {
            const core::DecodeFingerprint fingerprint;
            const core::NdArray image = readers.readImage(path);
            sink ^= fingerprint.of(image);
        };
        auto withoutFingerprint = [&] {
            const core::NdArray image = readers.readImage(path);
            sink ^= static_cast<std::uint64_t>(image.nbytes());
        };
        auto fingerprintAfter = [&] {
            const core::NdArray image = readers.readImage(path);
            sink ^= core::pixelFingerprint(image);
        };
        auto setRead = [&] {
            tessary::ImageRecord record;
            record.img_fn = path;
            tessary::readImageSet(record, readers);
            sink ^= record.fingerprint.value_or(0);
        };
        const int rounds = side <= 2048 ? 150 : 4;
        std::vector<double> a, b, c, set;
        for (int warm = 0; warm < 2; ++warm) withoutFingerprint();
        for (int r = 0; r < rounds; ++r) {
            a.push_back(timedMs(withFingerprint));
            b.push_back(timedMs(withoutFingerprint));
            b.push_back(timedMs(withoutFingerprint));
            a.push_back(timedMs(withFingerprint));
            c.push_back(timedMs(fingerprintAfter));
            set.push_back(timedMs(setRead));
        }
        const double read = median(set), share = median(a) - median(b), after = median(c) - median(b);
        std::printf("  %5d^2: set read %8.2f ms; decode with the fingerprint (A) %8.2f ms, without (B) %8.2f ms: "
                    "fingerprint %6.3f ms, %5.1f %% of the set read (goal <= 5 %%); taken after the decode: %6.3f ms, %5.1f %%  [%llx]\n",
                    side, read, median(a), median(b), share, read > 0 ? 100.0 * share / read : 0.0, after,
                    read > 0 ? 100.0 * after / read : 0.0, static_cast<unsigned long long>(sink & 0xf));
        std::fflush(stdout);
    }
    return 0;
}
