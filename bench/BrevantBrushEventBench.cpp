// One brush event through the main window: a disk of size 25 stamped into the shown map, the
// window's handler storing it, mirroring it into the three other views (same buffer, the stamp's
// rectangle repainted), updating the label percentages from the stamp's pixels, and the event loop
// turned so that the four views paint what changed.
//
//   bench_BrevantBrushEventBench          prints the ratios 16384^2 / 1024^2 last (medians)
//   zoom 0: the whole image fitted into each view; zoom 1: one image pixel per screen pixel.

#include "window/Brevant.h"
#include "views/Fenwix.h"
#include "graphics/dock/Dock.h"
#include "host/TessaryPlot.h"
#include "host/ToolFootprint.h"

#include <QApplication>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

void BM_WindowBrushEvent(benchmark::State& state)
{
    const std::int64_t side = state.range(0);
    const bool oneToOne = state.range(1) == 1;
    tessary::BrevantClass window(nullptr, nullptr);
    for (int i = 0; i < 20 && window.current_step < 7; ++i) QCoreApplication::processEvents();
    window.resize(1600, 1000);
    window.show();
    for (graphics::Dock* dock : {window.dock_b, window.dock_c, window.dock_d}) dock->setVisible(true);
    QCoreApplication::processEvents();

    core::NdArray image(core::DType::UInt8, {side, side});
    cv::randu(image.asMat(), 0, 255);
    tessary::ImageRecord record;
    record.img_fn = QStringLiteral("bench.png");
    record.loaded = true;
    record.img = image;
    record.ref1 = record.ref2 = record.ref3 = image;
    record.mask.set(QStringLiteral("Default"), core::NdArray(core::DType::UInt8, {side, side}));
    window.series().replaceSeries({std::move(record)});
    window._sync_image_navigation_ui(0);
    QCoreApplication::processEvents();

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

void printGoals(const Medians& medians)
{
    for (const char* zoom : {"1", "0"}) {
        const auto small = medians.time(std::string("BM_WindowBrushEvent/side:1024/zoom:") + zoom);
        const auto large = medians.time(std::string("BM_WindowBrushEvent/side:16384/zoom:") + zoom);
        if (small && large)
            std::printf("window brush event, %s: 16384^2 / 1024^2 = %.1f us / %.1f us = %.2f\n",
                        zoom[0] == '1' ? "one image pixel per screen pixel" : "whole image in view", *large, *small, *large / *small);
    }
}

}  // namespace

BENCHMARK(BM_WindowBrushEvent)
    ->ArgsProduct({{1024, 16384}, {0, 1}})
    ->ArgNames({"side", "zoom"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(kGoalRepetitions)
    ->DisplayAggregatesOnly(true);

int main(int argc, char** argv)
{
    return runQtBenchmarks(argc, argv, printGoals);
}
