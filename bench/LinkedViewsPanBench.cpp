// Four linked views panned together: the main window at 2560 x 1440 with its four views showing one
// set (a u16 image, its three references and a label map with labelled regions), view A dragged with
// the middle button and the other three following it. One iteration is one step of the drag: the
// mouse move, the four views' ranges, and the event loop turned until all four are painted.
//
//   bench_LinkedViewsPanBench      prints the time per frame at 16384^2 against its goal (medians)
//   zoom 0: the whole image fitted into each view; zoom 1: one image pixel per screen pixel.
// Each image side runs in a process of its own.

#include "BenchWindowSet.h"
#include "window/Brevant.h"
#include "views/Fenwix.h"
#include "host/plot/TessaryPlot.h"

#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>

namespace {

constexpr int kStepPixels = 6;        // screen pixels per step of the drag
constexpr int kStepsPerSweep = 40;    // then the drag turns back

void sendMouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::MiddleButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

void BM_LinkedViewsPan(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const bool oneToOne = state.range(1) == 1;
    core::NdArray image(core::DType::UInt16, {side, side});
    cv::randu(image.asMat(), 0, 65535);
    core::NdArray labels(core::DType::UInt8, {side, side});
    cv::Mat map = labels.asMat();
    for (int k = 0; k < 40; ++k)
        cv::circle(map, cv::Point(side * (k % 8 + 1) / 9, side * (k / 8 + 1) / 6), side / 30, cv::Scalar(1 + k % 2), cv::FILLED);
    tessary::BrevantClass window(nullptr, nullptr);
    showSetInWindow(window, QSize(2560, 1440), image, labels);

    tessary::Fenwix* views[] = {window.widget_labeler_a, window.widget_labeler_b, window.widget_labeler_c, window.widget_labeler_d};
    if (oneToOne) {
        for (tessary::Fenwix* view : views) {
            const QSizeF box = view->tessary_plot->vb->size();
            view->tessary_plot->vb->setRange(QRectF(side / 2.0, side / 2.0, box.width(), box.height()), 0.0);
        }
    }
    QCoreApplication::processEvents();

    QGraphicsView* canvas = window.widget_labeler_a->tessary_plot->scene()->views().value(0);
    if (!canvas) {
        state.SkipWithError("view A has no canvas");
        return;
    }
    QWidget* viewport = canvas->viewport();
    const QPoint start = viewport->rect().center() - QPoint(kStepsPerSweep * kStepPixels / 2, 0);
    QPoint at = start;
    sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::MiddleButton);
    std::int64_t step = 0;
    for (auto _ : state) {
        const bool back = (step / kStepsPerSweep) % 2 == 1;
        at += QPoint(back ? -kStepPixels : kStepPixels, back ? -1 : 1);
        sendMouse(viewport, QEvent::MouseMove, at, Qt::MiddleButton);
        QCoreApplication::processEvents();   // the four views paint
        ++step;
    }
    sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);

    // The others did follow: every view is centred where view A is (each fits the range to its shape).
    auto centre = [](tessary::Fenwix* view) {
        const graphics::ViewRange range = view->tessary_plot->vb->viewRange();
        return QPointF((range[0][0] + range[0][1]) / 2, (range[1][0] + range[1][1]) / 2);
    };
    for (tessary::Fenwix* view : views)
        if ((centre(view) - centre(views[0])).manhattanLength() > 1.0) state.SkipWithError("a view did not follow view A");
    QStringList sizes;
    for (tessary::Fenwix* view : views) {
        const QSizeF box = view->tessary_plot->vb->size();
        sizes << QStringLiteral("%1x%2").arg(qRound(box.width())).arg(qRound(box.height()));
    }
    state.SetLabel("views " + sizes.join(QLatin1Char(' ')).toStdString());
}

void printGoals(const Medians& medians)
{
    for (const char* zoom : {"0", "1"}) {
        const auto small = medians.time(std::string("BM_LinkedViewsPan/side:1024/zoom:") + zoom);
        const auto large = medians.time(std::string("BM_LinkedViewsPan/side:16384/zoom:") + zoom);
        std::printf("four linked views panned together, %s:\n", zoom[0] == '1' ? "one image pixel per screen pixel" : "whole image in view");
        if (large) std::printf("  16384^2: %.2f ms per frame (goal <= 16 ms)\n", *large);
        if (small && large) std::printf("  16384^2 / 1024^2 = %.2f ms / %.2f ms = %.2f\n", *large, *small, *large / *small);
    }
}

}  // namespace

BENCHMARK(BM_LinkedViewsPan)
    ->ArgsProduct({{1024, 16384}, {0, 1}})
    ->ArgNames({"side", "zoom"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(kGoalRepetitions)
    ->DisplayAggregatesOnly(true);

int main(int argc, char** argv)
{
    return runQtBenchmarksPerProcess(argc, argv, groupByArgument("side"), printGoals);
}
