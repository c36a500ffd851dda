// One brush event through the main window: a disk of size 25 stamped into the shown map, the
// window's handler storing it, mirroring it into the three other views (same buffer, the stamp's
// rectangle repainted) and updating the label percentages from the stamp's pixels.
//
//   bench_BrevantBrushEventBench          prints the ratio 16384^2 / 1024^2 last

#include "Brevant.h"
#include "Vintrel/Fenwix.h"
#include "graphics/dock/Dock.h"
#include "host/TessaryPlot.h"
#include "host/ToolFootprint.h"

#include <QApplication>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

std::map<std::int64_t, double> g_micros;

void BM_WindowBrushEvent(benchmark::State& state)
{
    const std::int64_t side = state.range(0);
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
    window.image_records.push_back(std::move(record));
    window._sync_image_navigation_ui(0);
    QCoreApplication::processEvents();

    host::TessaryPlot* source = window.widget_labeler_a->tessary_plot;
    const host::ToolFootprint disk(host::ToolShape::Disk, 25, 0);
    core::NdArray label = *source->labelImageData();
    cv::Mat map = label.asMat();
    std::int64_t step = 0;
    for (auto _ : state) {
        // Along a diagonal, so that every event changes pixels.
        const int c = static_cast<int>(50 + (step * 7) % (side - 100));
        const QRect r = disk.rectAt(QPoint(c, c));
        std::vector<host::LabelPatch> patches{host::capturePatch(label, r)};
        map(cv::Rect(r.x(), r.y(), r.width(), r.height())).setTo(static_cast<int>(1 + step % 2), disk.mask());
        Q_EMIT source->sigLabelImageChanged(label, true, 1,
                                            host::LabelEdit(host::LabelEdit::newStep(), host::LabelEdit::Kind::Edit, patches));
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            const auto at = name.find("side:");
            if (run.run_type == Run::RT_Iteration && at != std::string::npos)
                g_micros[std::stoll(name.substr(at + 5))] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (g_micros.count(1024) && g_micros.count(16384))
            std::printf("window brush event: 16384^2 / 1024^2 = %.2f\n", g_micros[16384] / g_micros[1024]);
    }
};

}  // namespace

BENCHMARK(BM_WindowBrushEvent)->ArgName("side")->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    return runQtBenchmarks<RatioReporter>(argc, argv);
}
