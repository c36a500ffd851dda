// How soon a series is on screen: the first set is read on the GUI thread, the rest in the
// background, so the first-set time should stay near the time of reading one image whatever the
// series length.
//
//   bench_BrevantLoadingBench
//   rows: first_set/<side> (the load call, until the first set is in), all_sets/<side> (until the
//   background loader has delivered the other three); counter ratio_one_image: first-set time over
//   the time of reading the first image alone, measured in the same run; its medians are printed last.

#include "BenchSeriesFiles.h"
#include "window/Brevant.h"
#include "host/fileio/FileIO.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Four grey gradients of side x side, written once per side.
QStringList series(int side)
{
    static QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        const QString path = dir.filePath(QStringLiteral("s%1/img_%2.png").arg(side).arg(i));
        if (!QFileInfo::exists(path)) {
            QDir().mkpath(QFileInfo(path).path());
            QImage image(side, side, QImage::Format_Grayscale8);
            for (int y = 0; y < side; ++y) {
                uchar* row = image.scanLine(y);
                for (int x = 0; x < side; ++x) row[x] = static_cast<uchar>((x + y + i * 17) & 0xff);
            }
            image.save(path);
        }
        paths.append(path);
    }
    return paths;
}

std::unique_ptr<tessary::BrevantClass> readyWindow()
{
    auto window = std::make_unique<tessary::BrevantClass>(nullptr, nullptr);
    for (int turn = 0; turn < 20 && window->current_step < 7; ++turn) QCoreApplication::processEvents();
    return window;
}

void first_set(benchmark::State& state)
{
    const QStringList paths = series(static_cast<int>(state.range(0)));
    auto window = readyWindow();
    double oneImage = 0, firstSet = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(host::FileIO::read_image_file(paths.front()));
        auto t1 = std::chrono::steady_clock::now();
        window->_prepare_and_load_file_lists(paths);
        if (!waitForFirstImage(*window)) state.SkipWithError("the first set did not arrive");
        auto t2 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
        oneImage += std::chrono::duration<double>(t1 - t0).count();
        firstSet += std::chrono::duration<double>(t2 - t1).count();
        state.PauseTiming();
        finishBackgroundLoad(*window);
        state.ResumeTiming();
    }
    state.counters["ratio_one_image"] = firstSet / oneImage;
}

void all_sets(benchmark::State& state)
{
    const QStringList paths = series(static_cast<int>(state.range(0)));
    auto window = readyWindow();
    for (auto _ : state) {
        window->_prepare_and_load_file_lists(paths);
        finishBackgroundLoad(*window);
    }
}

}  // namespace

BENCHMARK(first_set)
    ->Arg(1024)
    ->Arg(4096)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(kGoalRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(all_sets)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace {

void printGoals(const Medians& medians)
{
    for (const char* side : {"1024", "4096"}) {
        const std::string name = std::string("first_set/") + side;
        const auto time = medians.time(name);
        const auto ratio = medians.counter(name, "ratio_one_image");
        if (time && ratio)
            std::printf("first set of a four-image series, %s^2: %.1f ms = %.2f x reading its first image (goal: near 1)\n", side,
                        *time, *ratio);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return runQtBenchmarks(argc, argv, printGoals);
}
