// One very large set: a 16384^2 16-bit image and its label-map file with four maps of that size,
// generated in a temporary folder and loaded the way a drop loads an image (its maps found beside it).
// What the load costs beyond reading its files, in time and in memory.
//
//   bench_SetLoadPeakBench
//   SET_BENCH_SIDE (default 16384) makes the set smaller where there is no room for it.
//   rows: read_files (plain reads of the image and of the label-map file), load_to_screen (from the
//   load call until the image is painted in the window); the summary prints their medians, their
//   ratio against its goal, and the peak and kept resident memory of one load measured in a child
//   process of this program (so that the benchmarks' own peaks do not mix in), into an empty window
//   and over the same set shown.

#include "BenchSeriesFiles.h"
#include "window/Brevant.h"
#include "series/SeriesThreads.h"
#include "host/fileio/FileIO.h"
#include "host/fileio/FileIORecords.h"
#include "host/plot/TessaryPlot.h"
#include "views/Fenwix.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kSide = envInt("SET_BENCH_SIDE", 16384);
constexpr int kMaps = 4;
constexpr const char* kChildVariable = "SET_BENCH_CHILD_FOLDER";

// The label-map file the window saves: four maps, each with a few labelled bands.
void writeLabelMaps(const QString& path, int side)
{
    core::NdArray stack(core::DType::UInt8, {kMaps, side, side});
    auto* pixels = stack.ptr<std::uint8_t>();
    const std::size_t plane = std::size_t(side) * std::size_t(side);
    for (int m = 0; m < kMaps; ++m)
        for (int y = 0; y < side; ++y) {
            std::uint8_t* row = pixels + m * plane + std::size_t(y) * std::size_t(side);
            const int band = (y / 512 + m) % 4;
            std::memset(row, 0, std::size_t(side));
            if (band) std::memset(row + side / 4, band, std::size_t(side) / 2);
        }
    QStringList names;
    for (int m = 0; m < kMaps; ++m) names.append(QStringLiteral("Map%1").arg(m + 1));
    host::FileIO::write_stack_image_file(path, stack, core::LabelColorTable(), host::records::tiffDescription({}, names));
}

struct SetFiles {
    QTemporaryDir dir;
    QString image, maps;
    SetFiles()
    {
        image = dir.filePath(QStringLiteral("scan.tif"));
        maps = dir.filePath(QStringLiteral("scan_lmp.tiff"));
    }
    void write()
    {
        writeRampTiff16(image, kSide);
        writeLabelMaps(maps, kSide);
    }
};

SetFiles& files()
{
    static SetFiles set = [] {
        SetFiles made;
        made.write();
        return made;
    }();
    return set;
}


void read_files(benchmark::State& state)
{
    const SetFiles& set = files();
    for (auto _ : state) {
        auto image = host::FileIO::load_image_file(set.image);
        auto maps = host::FileIO::load_label_map_file(set.maps);
        benchmark::DoNotOptimize(image);
        benchmark::DoNotOptimize(maps);
        // Giving the pixels back is no part of reading them (each timed load goes into a fresh
        // window, which gives nothing back either).
        state.PauseTiming();
        image = core::NdArray();
        maps = {};
        state.ResumeTiming();
    }
}

std::unique_ptr<tessary::BrevantClass> shownWindow()
{
    auto window = std::make_unique<tessary::BrevantClass>(nullptr, nullptr);
    for (int turn = 0; turn < 20 && window->current_step < 7; ++turn) QCoreApplication::processEvents();
    window->resize(1400, 1000);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// Loads the set and turns the event loop until the image is painted; false when the image or its
// four maps did not arrive.
bool loadToScreen(tessary::BrevantClass& window, const QString& image)
{
    window._prepare_and_load_file_lists({image});
    waitForFirstImage(window);
    QCoreApplication::processEvents();   // painted
    const host::TessaryPlot* plot = window.widget_labeler_a->tessary_plot;
    return plot->imageData && plot->imageData->dim(0) == kSide && !window.series().records().empty() &&
           window.series().records().front().mask.size() == kMaps;
}

void load_to_screen(benchmark::State& state)
{
    const SetFiles& set = files();
    auto window = shownWindow();
    for (auto _ : state) {
        if (!loadToScreen(*window, set.image)) state.SkipWithError("the image or its four maps are not in the window");
        state.PauseTiming();
        finishBackgroundLoad(*window);
        state.ResumeTiming();
    }
}

// Blocks given back during a load wait a moment for reads that may take them: what a load keeps is
// measured once they have returned to the system.
void settleKeptBlocks()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2 * tessary::SeriesThreads::kKeptBlockLife.count() + 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The child: one load into a shown window (`over`: into a window that shows the set already, loaded
// the same way); prints "<ok> <before> <peak> <kept>" in megabytes, the peak that of this load alone.
int measureOneLoad(const QString& folder, bool over)
{
    auto window = shownWindow();
    const QString image = QDir(folder).filePath(QStringLiteral("scan.tif"));
    if (over) {
        loadToScreen(*window, image);
        finishBackgroundLoad(*window);
        settleKeptBlocks();
        resetPeakResident();   // the peak starts again from here
    }
    const double before = statusMB("VmRSS:");
    const bool ok = loadToScreen(*window, image);
    finishBackgroundLoad(*window);
    settleKeptBlocks();
    std::printf("%d %.1f %.1f %.1f\n", ok ? 1 : 0, before, statusMB("VmHWM:"), statusMB("VmRSS:"));
    return 0;
}

struct Memory {
    bool ok = false;
    double before = 0, peak = 0, kept = 0;
};

Memory measureInChild(bool over)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), files().dir.path());
    if (over) env.insert(QStringLiteral("SET_BENCH_OVER_SHOWN"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(-1);
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split('\n').constLast().split(' ');
    Memory m;
    if (words.size() != 4) return m;
    m.ok = words[0] == "1";
    m.before = words[1].toDouble();
    m.peak = words[2].toDouble();
    m.kept = words[3].toDouble();
    return m;
}

void printGoals(const Medians& medians)
{
    const auto read = medians.time("read_files");
    const auto load = medians.time("load_to_screen");
    std::printf("one %d^2 16-bit image with %d label maps of its size (one label-map file):\n", kSide, kMaps);
    if (read && load)
        std::printf("  load start to image on screen: %.0f ms; plain read of its files: %.0f ms; ratio %.2f (goal: <= 1.3)\n",
                    *load, *read, *load / *read);
    // The same two, in rounds A B B A (A: the plain read, B: the load to screen), so that a drift of
    // the machine falls on both.
    {
        const SetFiles& set = files();
        auto window = shownWindow();
        std::vector<double> plain, toScreen;
        auto timed = [](const std::function<void()>& work) {
            const auto start = Clock::now();
            work();
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        auto readOnce = [&] {
            core::NdArray image;
            host::LabelMapFileContents maps;
            plain.push_back(timed([&] {
                image = host::FileIO::load_image_file(set.image);
                maps = host::FileIO::load_label_map_file(set.maps);
            }));
        };
        auto loadOnce = [&] {
            toScreen.push_back(timed([&] { loadToScreen(*window, set.image); }));
            finishBackgroundLoad(*window);
        };
        for (int round = 0; round < 3; ++round) {
            readOnce();
            loadOnce();
            loadOnce();
            readOnce();
        }
        std::printf("  rounds A B B A (6 each): load start to image on screen %.0f ms; plain read %.0f ms; ratio %.2f (goal: <= 1.3)\n",
                    median(toScreen), median(plain), median(toScreen) / median(plain));
    }
    for (const bool over : {false, true}) {
        const Memory m = measureInChild(over);
        const char* what = over ? "over the same set shown" : "into an empty window";
        if (!m.ok) {
            std::printf("  memory of one load %s: the child process did not load the set\n", what);
            continue;
        }
        std::printf("  resident memory of one load %s: %.0f MB before, peak %.0f MB, kept %.0f MB; peak %.0f MB above "
                    "what it keeps; peak / kept %.2f (goal: <= 1.2)\n",
                    what, m.before, m.peak, m.kept, m.peak - m.kept, m.peak / m.kept);
    }
}

}  // namespace

BENCHMARK(read_files)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kGoalRepetitions)->DisplayAggregatesOnly(true);
BENCHMARK(load_to_screen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kGoalRepetitions)->DisplayAggregatesOnly(true);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty(kChildVariable)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return measureOneLoad(qEnvironmentVariable(kChildVariable), !qEnvironmentVariableIsEmpty("SET_BENCH_OVER_SHOWN"));
    }
    return runQtBenchmarks(argc, argv, printGoals);
}
