// Timing of the labeling plot's hot paths: one brush event (stamp, overlay repaint, signal to a
// receiver that mirrors the edit into three more plots, and the repaint of all four views), a
// stroke end with hole filling and region removal, and the memory that the undo history keeps.
//
//   bench_TessaryPlotBrushBench            all figures; the ratios 16384^2 / 1024^2 (medians) last

#include "host/plot/TessaryPlot.h"

#include "graphics/plot/GraphicsLayoutWidget.h"

#include <QApplication>
#include <QGraphicsLayout>
#include <QMouseEvent>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Four views of one image and one shared label map, as the window shows them; edits in view A
// reach B, C and D through the receiver.
class FourViews {
public:
    FourViews(int side, int toolSize)
        : image_(core::DType::UInt8, {side, side}), label_(core::DType::UInt8, {side, side})
    {
        cv::randu(image_.asMat(), 0, 255);
        for (auto& view : views_) {
            view = std::make_unique<graphics::GraphicsLayoutWidget>();
            view->resize(1600, 1000);
            auto* plot = new host::TessaryPlot(host::TessaryPlot::Options{view.get(), {true, true}});
            plot->setAspectLocked(true);
            plot->invertY(true);
            plot->hideAxis("left");
            plot->hideAxis("bottom");
            view->addItem(plot);
            view->show();
            plots_.push_back(plot);
        }
        QApplication::processEvents();
        for (std::size_t i = 0; i < plots_.size(); ++i) {
            host::TessaryPlot* plot = plots_[i];
            plot->setImage(image_);
            plot->setLabelImageData(label_);
            plot->setLabelTransparency(0.6);
            plot->setMaximumCursorSize(std::max(toolSize, plot->maximumCursorSize()));   // the brush of 2000 too
            plot->setCursorSize(toolSize);
            plot->setLabelTool("brush");
            plot->setCurrentColorIndex(1);
            plot->vb->autoRange(0.0);
        }
        for (std::size_t i = 1; i < plots_.size(); ++i) {
            host::TessaryPlot* mirror = plots_[i];
            QObject::connect(plots_[0], &host::TessaryPlot::sigLabelImageChanged, mirror,
                             [mirror](core::NdArray img, bool, int, host::LabelEdit prev) {
                                 mirror->setLabelImageData(img, prev);
                             });
        }
        QApplication::processEvents();
    }

    host::TessaryPlot* source() const { return plots_[0]; }
    const std::vector<host::TessaryPlot*>& plots() const { return plots_; }
    graphics::GraphicsLayoutWidget* sourceView() const { return views_[0].get(); }
    core::NdArray& label() { return label_; }

    QPoint viewportAt(QPointF imagePos) const
    {
        return sourceView()->mapFromScene(source()->imageItem->mapToScene(imagePos));
    }
    void mouse(QEvent::Type type, QPointF imagePos, Qt::MouseButtons buttons)
    {
        const QPointF local = viewportAt(imagePos);
        QWidget* viewport = sourceView()->viewport();
        QMouseEvent event(type, local, viewport->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

private:
    core::NdArray image_;
    core::NdArray label_;
    std::array<std::unique_ptr<graphics::GraphicsLayoutWidget>, 4> views_;
    std::vector<host::TessaryPlot*> plots_;
};

enum class Zoom { Fit, OneToOne };

// One mouse event of a stroke in progress over fresh pixels: rows of events `step` pixels apart,
// over the part of the image that the views show.
void brushEvents(benchmark::State& state, int side, int toolSize, double step, Zoom zoom)
{
    FourViews views(side, toolSize);
    QSizeF area(side, side);
    if (zoom == Zoom::OneToOne) {
        for (host::TessaryPlot* plot : views.plots()) plot->vb->setRange(QRectF(0, 0, 1600, 1000));
        area = QSizeF(std::min(side, 1600), std::min(side, 1000));
        QApplication::processEvents();
    }
    const double margin = std::min(toolSize, 200);
    QPointF pos(margin, margin);
    views.mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton);
    QApplication::processEvents();
    for (auto _ : state) {
        pos.rx() += step;
        if (pos.x() > area.width() - margin) {
            pos = QPointF(margin, pos.y() + std::min(toolSize, 400) + 2);
            if (pos.y() > area.height() - margin) pos.setY(margin);
        }
        views.mouse(QEvent::MouseMove, pos, Qt::LeftButton);
        QApplication::processEvents();   // the four views repaint what changed
    }
    views.mouse(QEvent::MouseButtonRelease, pos, Qt::NoButton);
    state.SetItemsProcessed(state.iterations());
}

// Arguments: image side, zoom (0: the whole image fitted into the view, 1: one image pixel per
// screen pixel).
void BM_BrushEvent25(benchmark::State& state)
{
    brushEvents(state, static_cast<int>(state.range(0)), 25, 6.0, static_cast<Zoom>(state.range(1)));
}

void BM_BrushEvent2000(benchmark::State& state)
{
    brushEvents(state, static_cast<int>(state.range(0)), 2000, 40.0, static_cast<Zoom>(state.range(1)));
}

// Label content like a traced fundus image: thick curved strokes of label 1 with speckles and
// small holes, the marks that the stroke-end clean-up exists for.
void paintRealisticLabels(cv::Mat map)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, map.cols - 1);
    for (int i = 0; i < 60; ++i) {
        std::vector<cv::Point> curve;
        cv::Point p(coord(rng), coord(rng));
        for (int k = 0; k < 30; ++k) {
            curve.push_back(p);
            p += cv::Point(std::uniform_int_distribution<int>(-60, 60)(rng), std::uniform_int_distribution<int>(-60, 60)(rng));
        }
        cv::polylines(map, curve, false, cv::Scalar(1), 12);
    }
    for (int i = 0; i < 4000; ++i) cv::circle(map, {coord(rng), coord(rng)}, 1, cv::Scalar(1), cv::FILLED);
    for (int i = 0; i < 4000; ++i) cv::circle(map, {coord(rng), coord(rng)}, 1, cv::Scalar(0), cv::FILLED);
}

// A view of 4096^2 with realistic labels and the clean-up at `size` (fill holes and region filter).
std::unique_ptr<FourViews> cleanupViews(int size)
{
    auto views = std::make_unique<FourViews>(4096, 25);
    paintRealisticLabels(views->label().asMat());
    views->source()->setFillHole(size);
    views->source()->setRemoveRgn(size);
    views->source()->plot();
    QApplication::processEvents();
    return views;
}

// A stroke of 40 events over 800 pixels, painted before the clock runs; the time of its end (the
// release, its clean-up and the repaint of the four views), in milliseconds.
double strokeEndMs(FourViews& views, std::mt19937& rng)
{
    std::uniform_real_distribution<double> start(200, 4096 - 1200);
    const QPointF from(start(rng), start(rng));
    views.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int k = 1; k <= 40; ++k) views.mouse(QEvent::MouseMove, from + QPointF(20.0 * k, 5.0 * k), Qt::LeftButton);
    QApplication::processEvents();
    const auto begin = std::chrono::steady_clock::now();
    views.mouse(QEvent::MouseButtonRelease, from + QPointF(800, 200), Qt::NoButton);
    QApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

void BM_StrokeEndCleanup(benchmark::State& state)
{
    const auto views = cleanupViews(static_cast<int>(state.range(0)));
    std::mt19937 rng(11);
    for (auto _ : state) state.SetIterationTime(strokeEndMs(*views, rng) / 1000.0);
}

void BM_UndoMemory(benchmark::State& state)
{
    const int side = 16384;
    for (auto _ : state) {
        FourViews views(side, 25);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> start(100, side - 1000);
        for (int s = 0; s < 100; ++s) {
            const QPointF from(start(rng), start(rng));
            views.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
            for (int k = 1; k <= 30; ++k) views.mouse(QEvent::MouseMove, from + QPointF(15.0 * k, 6.0 * k), Qt::LeftButton);
            views.mouse(QEvent::MouseButtonRelease, from + QPointF(450, 180), Qt::NoButton);
        }
        const double perStep = double(views.source()->undoMemoryBytes()) / double(views.source()->undoDepth());
        state.counters["steps"] = double(views.source()->undoDepth());
        state.counters["bytes_per_step"] = perStep;
        state.counters["percent_of_map_per_step"] = 100.0 * perStep / (double(side) * side);
    }
}

}  // namespace

BENCHMARK(BM_BrushEvent25)
    ->ArgsProduct({{1024, 4096, 16384}, {0, 1}})
    ->ArgNames({"side", "zoom"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(kGoalRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_BrushEvent2000)->Args({16384, 0})->Args({16384, 1})->ArgNames({"side", "zoom"})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StrokeEndCleanup)->Arg(25)->Arg(500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_UndoMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {

// The ratio of the size-25 brush event times, 16384^2 over 1024^2. The goal speaks to one image
// pixel per screen pixel, where a stamp repaints the same screen area whatever the image size.
void printGoals(const Medians& medians)
{
    for (const char* zoom : {"1", "0"}) {
        const auto small = medians.time(std::string("BM_BrushEvent25/side:1024/zoom:") + zoom);
        const auto large = medians.time(std::string("BM_BrushEvent25/side:16384/zoom:") + zoom);
        if (!small || !large) continue;
        if (zoom[0] == '1')
            std::printf("brush event size 25, one image pixel per screen pixel: 16384^2 / 1024^2 = %.1f us / %.1f us = %.2f (goal <= 1.5)\n",
                        *large, *small, *large / *small);
        else
            std::printf("brush event size 25, whole image in view: 16384^2 / 1024^2 = %.1f us / %.1f us = %.2f\n"
                        "  (for information: the goal is for one image pixel per screen pixel)\n",
                        *large, *small, *large / *small);
    }
    // The clean-up at sizes 25 and 500 in rounds A B B A, so that a drift of the machine falls on both.
    const auto small = cleanupViews(25), large = cleanupViews(500);
    std::mt19937 rng(13);
    std::vector<double> at25, at500;
    for (int round = 0; round < 10; ++round) {
        at25.push_back(strokeEndMs(*small, rng));
        at500.push_back(strokeEndMs(*large, rng));
        at500.push_back(strokeEndMs(*large, rng));
        at25.push_back(strokeEndMs(*small, rng));
    }
    auto medianOf = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("stroke end with its clean-up, 4096^2, rounds A B B A (20 each): size 25 median %.2f ms, size 500 median %.2f ms "
                "(goal <= 7 ms)\n",
                medianOf(at25), medianOf(at500));
}

}  // namespace

int main(int argc, char** argv)
{
    return runQtBenchmarks(argc, argv, printGoals);
}
