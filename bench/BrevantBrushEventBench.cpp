// One brush event through the main window: a disk of size 25 stamped into the shown map, the
// window's handler storing it, mirroring it into the three other views (same buffer, the stamp's
// rectangle repainted), updating the label percentages from the stamp's pixels, and the event loop
// turned so that the four views paint what changed.
//
//   bench_BrevantBrushEventBench          prints the ratios 16384^2 / 1024^2 last (medians)
//   zoom 0: the whole image fitted into each view; zoom 1: one image pixel per screen pixel.
//   status 0: the percentage text hidden, so that its relayout is left out; status 1: shown, as the
//   user has it (changed at most once per frame). A stamp changes the text on a small image, hardly
//   ever on a large one; the status bar's cost per changed text is measured on its own
//   (BM_StatusTextChange), and the summary prints the ratio without it, with it counted in both
//   sizes at every stamp, and as the window has it. Each image side runs in a process of its own.

#include "BenchWindowSet.h"
#include "window/Brevant.h"
#include "views/Fenwix.h"
#include "host/plot/TessaryPlot.h"
#include "host/plot/ToolFootprint.h"

#include <QApplication>
#include <QLabel>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The window at 1600 x 1000 with its four views, showing one set of side^2 u8 images.
void showSet(tessary::BrevantClass& window, std::int64_t side)
{
    core::NdArray image(core::DType::UInt8, {side, side});
    cv::randu(image.asMat(), 0, 255);
    showSetInWindow(window, QSize(1600, 1000), image, core::NdArray(core::DType::UInt8, {side, side}));
}

void BM_WindowBrushEvent(benchmark::State& state)
{
    const std::int64_t side = state.range(0);
    const bool oneToOne = state.range(1) == 1;
    tessary::BrevantClass window(nullptr, nullptr);
    showSet(window, side);
    if (state.range(2) == 0) window.status_label_percent->hide();

    host::TessaryPlot* source = window.widget_labeler_a->tessary_plot;
    // The stamps stay inside what the source view shows.
    std::int64_t reach = side;
    if (oneToOne) {
        for (tessary::Fenwix* view : {window.widget_labeler_a, window.widget_labeler_b, window.widget_labeler_c, window.widget_labeler_d}) {
            const QSizeF box = view->tessary_plot->vb->size();
            view->tessary_plot->vb->setRange(QRectF(0, 0, box.width(), box.height()));
        }
        const QSizeF box = source->vb->size();
        reach = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::min(box.width(), box.height())), 200, side);
        QCoreApplication::processEvents();
    }
    const host::ToolFootprint disk(host::ToolShape::Disk, 25, 0);
    core::NdArray label = *source->labelImageData();
    cv::Mat map = label.asMat();
    std::int64_t step = 0;
    for (auto _ : state) {
        // Along a diagonal, so that every event changes pixels.
        const int c = static_cast<int>(50 + (step * 7) % (reach - 100));
        const QRect r = disk.rectAt(QPoint(c, c));
        std::vector<host::LabelPatch> patches{host::capturePatch(label, r)};
        map(cv::Rect(r.x(), r.y(), r.width(), r.height())).setTo(static_cast<int>(1 + step % 2), disk.mask());
        Q_EMIT source->sigLabelImageChanged(label, true, 1,
                                            host::LabelEdit(host::LabelEdit::newStep(), host::LabelEdit::Kind::Edit, patches));
        QCoreApplication::processEvents();   // the four views paint the stamp
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
}

// What a stamp cost the window when it changed the percentage text: the new text laid out and the
// status bar painted, with the window as the brush event has it.
void BM_StatusTextChange(benchmark::State& state)
{
    tessary::BrevantClass window(nullptr, nullptr);
    showSet(window, state.range(0));
    const QString texts[] = {QStringLiteral("Label 1: 12.34% | Label 2: 0.56%"), QStringLiteral("Label 1: 12.35% | Label 2: 0.56%")};
    std::size_t next = 0;
    for (auto _ : state) {
        window.status_label_percent->setText(texts[next]);
        QCoreApplication::processEvents();
        next = 1 - next;
    }
    state.SetItemsProcessed(state.iterations());
}

void printGoals(const Medians& medians)
{
    const auto status = medians.time("BM_StatusTextChange/side:1024");
    if (status) std::printf("status bar, one changed percentage text: %.1f us\n", *status);
    for (const char* zoom : {"1", "0"}) {
        const std::string name = std::string("BM_WindowBrushEvent/side:%1/zoom:") + zoom + "/status:";
        auto time = [&](const char* side, const char* shown) {
            std::string key = name;
            key.replace(key.find("%1"), 2, side);
            return medians.time(key + shown);
        };
        const auto small = time("1024", "0"), large = time("16384", "0");
        const auto pacedSmall = time("1024", "1"), pacedLarge = time("16384", "1");
        std::printf("window brush event, %s:\n", zoom[0] == '1' ? "one image pixel per screen pixel" : "whole image in view");
        if (small && large)
            std::printf("  without the status bar: 16384^2 / 1024^2 = %.1f us / %.1f us = %.2f\n", *large, *small, *large / *small);
        if (small && large && status)
            std::printf("  the status bar counted in both at every stamp (goal <= 1.5): (%.1f + %.1f) us / (%.1f + %.1f) us = %.2f\n",
                        *large, *status, *small, *status, (*large + *status) / (*small + *status));
        if (pacedSmall && pacedLarge)
            std::printf("  as the window has it (text at most once per frame): %.1f us / %.1f us = %.2f\n", *pacedLarge,
                        *pacedSmall, *pacedLarge / *pacedSmall);
    }
}

}  // namespace

BENCHMARK(BM_WindowBrushEvent)
    ->ArgsProduct({{1024, 16384}, {0, 1}, {0, 1}})
    ->ArgNames({"side", "zoom", "status"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(kGoalRepetitions)
    ->DisplayAggregatesOnly(true);

BENCHMARK(BM_StatusTextChange)
    ->ArgName("side")
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(kGoalRepetitions)
    ->DisplayAggregatesOnly(true);

int main(int argc, char** argv)
{
    return runQtBenchmarksPerProcess(argc, argv, groupByArgument("side"), printGoals);
}
