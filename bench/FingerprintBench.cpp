// What recording each label-map file's image costs a load: the pixel fingerprint of a set's image
// against the read of a whole set as a load reads it (here an image without references or a
// label-map file; the read includes its fingerprint), at 2048² and 16384² (16-bit). The fingerprint
// is taken once per set read; the goal is at most 5 % of the read.
#include "BenchSeriesFiles.h"

#include "core/PixelFingerprint.h"
#include "series/ImageSetReader.h"
#include "host/fileio/FileIO.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// One image of `side` x `side`, written once.
QString imageOfSide(int side)
{
    const QString path = folder().filePath(QStringLiteral("img%1.tif").arg(side));
    if (!QFile::exists(path)) writeRampTiff16(path, side, side);
    return path;
}

std::map<int, std::vector<double>> readMs, fingerprintMs;

void BM_SetRead(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const tessary::ImageSetReaders readers = tessary::hostImageSetReaders();
    for (auto _ : state) {
        tessary::ImageRecord record;
        record.img_fn = imageOfSide(side);
        const auto start = std::chrono::steady_clock::now();
        tessary::readImageSet(record, readers);
        readMs[side].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(record.img.data());
    }
}

void BM_Fingerprint(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const core::NdArray image = host::FileIO::load_image_file(imageOfSide(side));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(core::pixelFingerprint(image));
        fingerprintMs[side].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace

BENCHMARK(BM_SetRead)->Arg(2048)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Fingerprint)->Arg(2048)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nSummary (medians): fingerprint / set read, goal <= 5 %%\n");
    for (int side : {2048, 16384}) {
        const double read = median(readMs[side]);
        const double fingerprint = median(fingerprintMs[side]);
        std::printf("  %5d^2: set read %8.2f ms, fingerprint %7.2f ms, %5.1f %%\n", side, read, fingerprint,
                    read > 0 ? 100.0 * fingerprint / read : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
