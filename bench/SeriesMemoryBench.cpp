// A series larger than its memory budget: what the window keeps, and how fast it moves through it.
// Generated 16-bit TIFF images in a temporary folder, loaded as a folder the way a drop loads it.
//
//   TESSARY_CACHE_MB=1024 bench_SeriesMemoryBench
//   SERIES_BENCH_IMAGES (default 1000) and SERIES_BENCH_SIDE (default 2048) make the long series
//   smaller where there is no room for it; the short series is always 50 images of the same side.
//   rows: series/<images>; counters: first_image_ms (load start to the first image on the plot),
//   peak_rss_MB (peak resident memory through the load and 50 Next steps from the middle of the
//   series, where the load gave the pixels back), next_median_ms and
//   next_max_ms (one Next once its set has been read ahead, until painted), jump_median_ms and
//   read_median_ms (a random jump, to an image whose pixels were given back where there is one,
//   until painted; one plain read of another such image's file); the summary prints them beside
//   their goals, with how long each took before painting. Each series runs in a process of its own,
//   so that the short series' memory is its own, not what the long one left behind.

#include "BenchSeriesFiles.h"
#include "window/Brevant.h"
#include "series/SeriesThreads.h"
#include "panels/Quillet.h"
#include "views/Fenwix.h"
#include "host/fileio/FileIO.h"
#include "host/plot/TessaryPlot.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

const int kLongSeries = envInt("SERIES_BENCH_IMAGES", 1000);
const int kSide = envInt("SERIES_BENCH_SIDE", 2048);
constexpr int kShortSeries = 50;
constexpr int kSteps = 50;
constexpr int kJumps = 10;

// Turns the event loop until nothing the window waits for is under way: the series' loader and
// the reads of sets given back.
void serveWindow(tessary::BrevantClass& window)
{
    if (QThread* loader = window.imageLoaderThread_img()) {
        QEventLoop loop;
        QObject::connect(loader, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (!loader->isFinished()) loop.exec();
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();   // the reads that follow a shown image start
    while (!window.series().threads().indicesBeingRead().empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

struct SeriesFigures {
    double firstImageMs = 0, peakMB = 0, nextMedianMs = 0, nextShowMedianMs = 0, jumpShowMedianMs = 0, nextMaxMs = 0, jumpMedianMs = 0, readMedianMs = 0;
    int notReadAhead = 0, jumpsGivenBack = 0;
};

void series(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files.append(dir.filePath(QStringLiteral("img_%1.tif").arg(i, 5, 10, QLatin1Char('0'))));
        writeRampTiff16(files.back(), kSide, i);
    }
    SeriesFigures result;
    for (auto _ : state) {
        auto window = std::make_unique<tessary::BrevantClass>(nullptr, nullptr);
        for (int turn = 0; turn < 20 && window->current_step < 7; ++turn) QCoreApplication::processEvents();
        window->resize(1400, 1000);
        window->show();
        QCoreApplication::processEvents();
        auto& panel = *window->label_panel_form;
        host::TessaryPlot* plot = window->widget_labeler_a->tessary_plot;

        resetPeakResident();
        auto t0 = Clock::now();
        window->_prepare_and_load_file_lists({dir.path()});
        waitForFirstImage(*window);
        result.firstImageMs = msSince(t0);
        if (!plot->imageData || plot->imageData->dim(0) != kSide) state.SkipWithError("the first image is not on the plot");
        serveWindow(*window);

        // A long series is stepped through from its middle, where the load gave the pixels back: each
        // Next then shows a set read ahead, not one the load kept.
        const int start = count > 2 * kSteps ? count / 2 : 0;
        panel.spinBox_current_idx->setValue(start + 1);
        serveWindow(*window);
        std::vector<double> steps, shows;
        for (int k = 0; k < kSteps && start + k + 1 < count; ++k) {
            serveWindow(*window);
            const int next = panel.spinBox_current_idx->value();
            if (window->series().records()[static_cast<std::size_t>(next)].pixels_released) ++result.notReadAhead;
            t0 = Clock::now();
            panel.pushButton_next->click();
            shows.push_back(msSince(t0));
            QCoreApplication::processEvents();   // painted
            steps.push_back(msSince(t0));
        }
        serveWindow(*window);
        result.peakMB = peakResidentMB();
        result.nextMedianMs = median(steps);
        result.nextShowMedianMs = median(shows);
        result.nextMaxMs = steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end());

        std::mt19937 random(7);
        std::uniform_int_distribution<int> any(0, count - 1);
        std::vector<double> jumps, reads, jumpShows;
        for (int k = 0; k < kJumps; ++k) {
            int target = any(random);
            for (int tries = 0; tries < 50 && !window->series().records()[static_cast<std::size_t>(target)].pixels_released; ++tries)
                target = any(random);
            int other = any(random);
            for (int tries = 0; tries < 50 && (other == target || !window->series().records()[static_cast<std::size_t>(other)].pixels_released); ++tries)
                other = any(random);
            t0 = Clock::now();
            benchmark::DoNotOptimize(host::FileIO::load_image_file(files.at(other)));
            reads.push_back(msSince(t0));

            const auto& record = window->series().records()[static_cast<std::size_t>(target)];
            if (record.pixels_released) ++result.jumpsGivenBack;
            t0 = Clock::now();
            panel.spinBox_current_idx->setValue(target + 1);
            while (record.pixels_released) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            jumpShows.push_back(msSince(t0));
            QCoreApplication::processEvents();   // painted
            jumps.push_back(msSince(t0));
            serveWindow(*window);
        }
        result.jumpMedianMs = median(jumps);
        result.jumpShowMedianMs = median(jumpShows);
        result.readMedianMs = median(reads);
        window.reset();
    }
    state.counters["first_image_ms"] = result.firstImageMs;
    state.counters["peak_rss_MB"] = result.peakMB;
    state.counters["next_median_ms"] = result.nextMedianMs;
    state.counters["next_max_ms"] = result.nextMaxMs;
    state.counters["jump_median_ms"] = result.jumpMedianMs;
    state.counters["read_median_ms"] = result.readMedianMs;
    state.counters["next_show_median_ms"] = result.nextShowMedianMs;
    state.counters["jump_show_median_ms"] = result.jumpShowMedianMs;
    state.counters["steps_not_read_ahead"] = result.notReadAhead;
    state.counters["jumps_given_back"] = result.jumpsGivenBack;
}

void printGoals(const Medians& medians)
{
    std::printf("budget TESSARY_CACHE_MB=%s, images of %d^2 16-bit\n",
                qEnvironmentVariable("TESSARY_CACHE_MB", QStringLiteral("(default)")).toUtf8().constData(), kSide);
    for (const int count : {kLongSeries, kShortSeries}) {
        const std::string name = "series/" + std::to_string(count);
        auto figure = [&](const char* counter) { return medians.counter(name, counter).value_or(0.0); };
        if (!medians.time(name)) continue;
        std::printf("series of %d images (a process of its own):\n", count);
        std::printf("  first image on the plot: %.1f ms from load start\n", figure("first_image_ms"));
        std::printf("  peak resident memory through load and %d Next steps: %.0f MB (goal for 1000 x 2048^2 at 1024 MB: <= 1536 MB)\n",
                    kSteps, figure("peak_rss_MB"));
        std::printf("  Next once read ahead: median %.1f ms (%.1f ms of it before painting), slowest %.1f ms (goal: <= 30 ms); "
                    "steps not read ahead: %.0f\n",
                    figure("next_median_ms"), figure("next_show_median_ms"), figure("next_max_ms"), figure("steps_not_read_ahead"));
        std::printf("  random jump (%.0f of %d to an image whose pixels were given back): median %.1f ms (%.1f ms of it before "
                    "painting); one plain read: median %.1f ms; difference %.1f ms (goal: <= 20 ms)\n",
                    figure("jumps_given_back"), kJumps, figure("jump_median_ms"), figure("jump_show_median_ms"),
                    figure("read_median_ms"), figure("jump_median_ms") - figure("read_median_ms"));
    }
}

// Each series length in a process of its own.
std::string groupOf(const std::string& name) { return name.substr(0, name.find('/', name.find('/') + 1)); }

}  // namespace

BENCHMARK(series)->Arg(kLongSeries)->Arg(kShortSeries)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("TESSARY_CACHE_MB")) qputenv("TESSARY_CACHE_MB", "1024");
    return runQtBenchmarksPerProcess(argc, argv, groupOf, printGoals);
}

