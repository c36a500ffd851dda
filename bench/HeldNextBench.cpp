// Scrolling a series with Next held: a generated series of HELD_NEXT_SETS (300) 16-bit images of
// 3000 x 2500 with two references each, loaded as a user loads it, then stepped through at 30 steps
// per second as a held key repeats, in passes A B B A (A: Next from the first image to the last, B:
// Previous from the last to the first). Files cached (just written): how many images are shown, and
// the time from each step until its image is on screen, for the steps whose set was decoded when
// the step was taken and for all. Then, with this benchmark's own files evicted from the page cache
// (fdatasync and posix_fadvise: nothing else of the machine's), each step waited for: its time
// against a plain read of that set's three files.
//
//   bench_HeldNextBench           HELD_NEXT_SETS, HELD_NEXT_WIDTH, HELD_NEXT_HEIGHT make it smaller;
//                                 HELD_NEXT_TRACE set: each slow step's start on the monotonic clock
//                                 (stderr), to line up with a profile (perf record -k CLOCK_MONOTONIC),
//                                 and each step never shown
//   goals: every image shown; a step whose set was decoded on screen within a 60 Hz frame (16.7 ms),
//   none over 33 ms; cold: per set <= 1.1x a plain read

#include "BenchSeriesFiles.h"
#include "window/Brevant.h"
#include "series/SeriesThreads.h"
#include "host/fileio/FileIO.h"
#include "host/plot/TessaryPlot.h"
#include "views/Fenwix.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>


#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

const int kSets = envInt("HELD_NEXT_SETS", 300);
const int kWidth = envInt("HELD_NEXT_WIDTH", 3000);
const int kHeight = envInt("HELD_NEXT_HEIGHT", 2500);
const bool kTraceSlow = qEnvironmentVariableIsSet("HELD_NEXT_TRACE");
constexpr int kStepMs = 33;

// The image view A shows now, as an index of the series; -1 for none of them.
int shownIndex(const tessary::BrevantClass& window)
{
    const auto& shown = window.widget_labeler_a->tessary_plot->imageData;
    const int current = window.series().currentIndex();
    if (!shown || current < 0) return -1;
    const tessary::ImageRecord* record = window.series().usableRecord(current);
    return record && record->img.data() == shown->data() ? current : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList images, refs1, refs2;
    for (int i = 0; i < kSets; ++i) {
        images.append(dir.filePath(QStringLiteral("img/%1.tif").arg(i, 4, 10, QLatin1Char('0'))));
        refs1.append(dir.filePath(QStringLiteral("ref1/%1.tif").arg(i, 4, 10, QLatin1Char('0'))));
        refs2.append(dir.filePath(QStringLiteral("ref2/%1.tif").arg(i, 4, 10, QLatin1Char('0'))));
    }
    for (const char* sub : {"img", "ref1", "ref2"}) QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    for (int i = 0; i < kSets; ++i) {
        writeRampTiff16(images[i], kWidth, kHeight, i);
        writeRampTiff16(refs1[i], kWidth, kHeight, i + 1000);
        writeRampTiff16(refs2[i], kWidth, kHeight, i + 2000);
    }
    std::printf("%d sets of %d x %d 16-bit images with two references each\n", kSets, kWidth, kHeight);

    auto window = std::make_unique<tessary::BrevantClass>(nullptr, nullptr);
    for (int turn = 0; turn < 20 && window->current_step < 7; ++turn) QCoreApplication::processEvents();
    window->resize(1400, 1000);
    window->show();
    // What reading the files costs with nothing decoded: their bytes, as cat reads them.
    QElapsedTimer cat;
    cat.start();
    qint64 bytes = 0;
    for (const QStringList* list : {&images, &refs1, &refs2})
        for (const QString& file : *list) {
            QFile in(file);
            if (in.open(QIODevice::ReadOnly)) bytes += in.readAll().size();
        }
    const double catMs = static_cast<double>(cat.elapsed());
    const double residentBeforeMB = statusMB("VmRSS:");
    resetPeakResident();
    QElapsedTimer load;
    load.start();
    window->_prepare_and_load_file_lists(images, refs1, refs2);
    finishBackgroundLoad(*window);
    const double loadMs = static_cast<double>(load.elapsed());
    std::printf("  background load (warm): %.0f ms; reading the files' %.1f GB as cat does: %.0f ms; ratio %.2f (goal <= 1.2)\n",
                loadMs, static_cast<double>(bytes) / 1e9, catMs, catMs > 0 ? loadMs / catMs : 0.0);
    std::printf("  its peak memory: %.0f MB above the %.0f MB before it; budget %.0f MB (goal: within it)\n",
                peakResidentMB() - residentBeforeMB, residentBeforeMB,
                static_cast<double>(window->series().threads().decodedSets().budgetBytes()) / (1024.0 * 1024.0));

    // Held keys: a step every 33 ms, as a key's auto-repeat gives them; each image's first frame on
    // screen is noted as it happens.
    QElapsedTimer clock;
    clock.start();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const qint64 monotonicAtStart = qint64{now.tv_sec} * 1000000000 + now.tv_nsec;
    struct Pass {
        int steps = 0, ready = 0;
        std::vector<double> readyMs, allMs;   // step to screen
        std::vector<double> handlerMs;         // the step's own handler (onNextImage, onPrevImage)
        double seconds = 0;
    };
    auto waitShown = [&](int index) {
        while (shownIndex(*window) != index) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };
    auto heldPass = [&](int direction) {
        Pass pass;
        std::map<int, qint64> stepAt, shownAt;
        std::set<int> readyAt;
        QTimer stepper, watcher;
        QEventLoop held;
        const qint64 start = clock.nsecsElapsed();
        QObject::connect(&stepper, &QTimer::timeout, [&] {
            if (pass.steps >= kSets - 1) {
                stepper.stop();
                QTimer::singleShot(500, &held, &QEventLoop::quit);
                return;
            }
            ++pass.steps;
            const int next = window->series().currentIndex() + direction;
            if (window->series().usableRecord(next)) readyAt.insert(next);
            const qint64 at = clock.nsecsElapsed();
            stepAt.emplace(next, at);
            if (direction > 0) window->onNextImage();
            else window->onPrevImage();
            pass.handlerMs.push_back(static_cast<double>(clock.nsecsElapsed() - at) / 1e6);
        });
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            const int shown = shownIndex(*window);
            if (shown >= 0) shownAt.emplace(shown, clock.nsecsElapsed());
        });
        stepper.start(kStepMs);
        watcher.start(1);
        held.exec();
        watcher.stop();
        pass.seconds = static_cast<double>(clock.nsecsElapsed() - start) / 1e9 - 0.5;
        pass.ready = static_cast<int>(readyAt.size());
        for (const auto& [index, at] : stepAt) {
            const auto shown = shownAt.find(index);
            if (shown == shownAt.end()) {
                if (kTraceSlow) std::fprintf(stderr, "step %d: never shown (set %s when stepped to)\n", index,
                                             readyAt.contains(index) ? "decoded" : "not decoded");
                continue;
            }
            const double ms = static_cast<double>(shown->second - at) / 1e6;
            // For lining a profile up with the slow steps: when each began, on the monotonic clock.
            if (kTraceSlow && ms > 1000.0 / 60.0)
                std::fprintf(stderr, "slow step %d: %.1f ms from %.6f s\n", index, ms,
                             static_cast<double>(monotonicAtStart + at) / 1e9);
            pass.allMs.push_back(ms);
            if (readyAt.contains(index)) pass.readyMs.push_back(ms);
        }
        return pass;
    };
    auto countOver = [](const std::vector<double>& ms, double limit) {
        return std::count_if(ms.begin(), ms.end(), [limit](double v) { return v > limit; });
    };
    auto slowest = [](const std::vector<double>& ms) { return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()); };
    for (const char pass : {'A', 'B', 'B', 'A'}) {
        const int direction = pass == 'A' ? 1 : -1;
        const int from = direction > 0 ? 0 : kSets - 1;
        if (window->series().currentIndex() != from) {
            window->onSpinbox_changed(from + 1);
            waitShown(from);
        }
        const Pass p = heldPass(direction);
        std::printf("  held %s (warm), pass %c: %zu of %d images shown, %.1f per second; step to screen: median %.1f ms, "
                    "slowest %.1f ms, %td over 33 ms (goal 0); of the %zu steps whose set was decoded: median %.1f ms, "
                    "slowest %.1f ms, %td over 16.7 ms (goal 0); the step's handler: median %.1f ms, slowest %.1f ms\n",
                    direction > 0 ? "Next" : "Previous", pass, p.allMs.size(), p.steps, static_cast<double>(p.allMs.size()) / p.seconds,
                    median(p.allMs), slowest(p.allMs), countOver(p.allMs, 33.0), p.readyMs.size(), median(p.readyMs),
                    slowest(p.readyMs), countOver(p.readyMs, 1000.0 / 60.0), median(p.handlerMs), slowest(p.handlerMs));
        std::fflush(stdout);
    }

    // Cold: back to the start, then each step waited for; against plain reads of the same files.
    window->onSpinbox_changed(1);
    QCoreApplication::processEvents();
    const int coldSteps = std::min(kSets - 1, 30);
    QStringList coldFiles;
    for (int i = 1; i <= coldSteps; ++i) coldFiles << images[i] << refs1[i] << refs2[i];
    if (!evictFromPageCache(coldFiles)) {
        std::printf("  cold: the series' files cannot be evicted from the page cache\n");
        return 0;
    }
    std::vector<double> coldMs;
    for (int i = 1; i <= coldSteps; ++i) {
        const qint64 start = clock.nsecsElapsed();
        window->onNextImage();
        while (shownIndex(*window) != i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        coldMs.push_back(static_cast<double>(clock.nsecsElapsed() - start) / 1e6);
    }
    evictFromPageCache(coldFiles);
    std::vector<double> readMs;
    for (int i = 1; i <= coldSteps; ++i) {
        const qint64 start = clock.nsecsElapsed();
        for (const QString& file : {images[i], refs1[i], refs2[i]}) {
            const core::NdArray image = host::FileIO::load_image_file(file);
            (void)image;
        }
        readMs.push_back(static_cast<double>(clock.nsecsElapsed() - start) / 1e6);
    }
    std::printf("  cold, %d steps each waited for: median %.1f ms per set; plain read of its three files %.1f ms; "
                "ratio %.2f (goal <= 1.1)\n",
                coldSteps, median(coldMs), median(readMs), median(readMs) > 0 ? median(coldMs) / median(readMs) : 0.0);
    return 0;
}
