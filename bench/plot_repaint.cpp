// Repaint cost of a 1600 x 1000 view showing an image that fills it, with levels, the grey map and a
// u8 label overlay (256-row colour table, opacity 0.6), for images of 1024^2 to 16384^2 pixels.
// The cost should follow the viewport, not the image: the 16384^2 / 1024^2 ratio is printed at the end,
// with the time of setImage on a 16384^2 u16 image against one min/max pass over its data.

#include "graphics/plot/ColorMap.h"
#include "graphics/plot/GraphicsLayoutWidget.h"
#include "graphics/plot/ImageItem.h"
#include "graphics/plot/ImageRendering.h"
#include "graphics/plot/PlotItem.h"

#include <QApplication>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using core::DType;
using core::NdArray;

constexpr int kViewWidth = 1600;
constexpr int kViewHeight = 1000;

enum Kind { GreyU8, GreyU16, GreyF32, RgbU8 };
const char* kindName(int k)
{
    static const char* names[] = {"u8 grey", "u16 grey", "f32 grey", "u8 RGB"};
    return names[k];
}

// A diagonal gradient with some texture, made by OpenCV so that a 16k image is quick to build.
NdArray makeImage(int kind, int n)
{
    const int channels = kind == RgbU8 ? 3 : 1;
    const DType dtype = kind == GreyU16 ? DType::UInt16 : kind == GreyF32 ? DType::Float32 : DType::UInt8;
    NdArray image(dtype, channels == 1 ? NdArray::Shape{n, n} : NdArray::Shape{n, n, channels});
    cv::Mat m = image.asMat();
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(kind == GreyU16 ? 65535 : kind == GreyF32 ? 1.0 : 255));
    return image;
}

NdArray makeLabels(int n)
{
    NdArray labels(DType::UInt8, {n, n});
    cv::Mat m = labels.asMat();
    cv::randu(m, cv::Scalar(0), cv::Scalar(8));   // labels 0..7, 0 transparent
    return labels;
}

std::vector<QRgb> labelTable()
{
    std::vector<QRgb> table(256, qRgba(0, 0, 0, 0));
    for (int k = 1; k < 256; ++k) table[static_cast<std::size_t>(k)] = qRgba((k * 53) % 256, (k * 97) % 256, (k * 193) % 256, 255);
    return table;
}

struct Scene {
    graphics::GraphicsLayoutWidget widget;
    graphics::PlotItem* plot = new graphics::PlotItem;
    graphics::ImageItem* image = new graphics::ImageItem;
    graphics::ImageItem* labels = new graphics::ImageItem;

    Scene()
    {
        widget.resize(kViewWidth, kViewHeight);
        widget.addItem(plot);
        plot->hideAxis(QStringLiteral("left"));
        plot->hideAxis(QStringLiteral("bottom"));
        plot->setAspectLocked(true);
        plot->invertY(true);
        plot->addItem(image);
        plot->addItem(labels);
        labels->setLookupTable(labelTable());
        labels->setOpacity(0.6);
        image->setColorMap(graphics::ColorMap::grey());
        widget.show();
        QApplication::processEvents();
    }

    void show(const NdArray& data, const NdArray& labelMap, double high)
    {
        image->setImage(data, false, graphics::Levels{0.1 * high, 0.9 * high});
        labels->setImage(labelMap, false);
        const double n = static_cast<double>(data.dim(1));
        // The top of the image at the view's aspect: it covers every pixel of the view.
        plot->setRange(QRectF(0, 0, n, n * kViewHeight / kViewWidth));
        QApplication::processEvents();
    }
};

std::unique_ptr<Scene> theScene;   // made on first use, destroyed before the application

Scene& scene()
{
    if (!theScene) theScene = std::make_unique<Scene>();
    return *theScene;
}

void BM_Repaint(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    {
        const NdArray data = makeImage(kind, n);
        const NdArray labelMap = makeLabels(n);
        scene().show(data, labelMap, kind == GreyU16 ? 65535 : kind == GreyF32 ? 1.0 : 255);
        QWidget* viewport = scene().widget.viewport();
        viewport->repaint();   // first paint builds the value tables
        for (auto _ : state) viewport->repaint();
    }
    scene().image->clear();
    scene().labels->clear();
    state.SetLabel(std::string(kindName(kind)) + " " + std::to_string(n) + "^2");
}
BENCHMARK(BM_Repaint)
    ->ArgsProduct({{GreyU8, GreyU16, GreyF32, RgbU8}, {1024, 4096, 16384}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// The sampling step alone (no painting), to tell it from Qt's copying and blending.
void BM_SampleOnly(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const NdArray data = makeImage(kind, 4096);
    std::vector<QRgb> grey = graphics::ColorMap::grey().lookupTable();
    const graphics::SampledRenderer renderer(data.dtype(), kind == RgbU8 ? 3 : 1, graphics::PixelMapping{graphics::Levels{10, 200}, grey});
    const QTransform outputToSource = QTransform::fromScale(4096.0 / kViewWidth, 4096.0 / kViewWidth);
    QImage frame;
    for (auto _ : state) renderer.renderInto(frame, data, outputToSource, QSize(kViewWidth, kViewHeight));
    state.SetLabel(std::string(kindName(kind)) + " 1600 x 1000 samples");
}
BENCHMARK(BM_SampleOnly)->DenseRange(GreyU8, RgbU8)->Unit(benchmark::kMillisecond);

void BM_SetImageU16(benchmark::State& state)
{
    const NdArray data = makeImage(GreyU16, 16384);
    graphics::ImageItem item;
    for (auto _ : state) item.setImage(data);   // with automatic levels
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.nbytes()));
    state.SetLabel("u16 16384^2 with auto levels");
}
BENCHMARK(BM_SetImageU16)->Unit(benchmark::kMillisecond);

void BM_OneMinMaxPassU16(benchmark::State& state)
{
    const NdArray data = makeImage(GreyU16, 16384);
    for (auto _ : state) {
        double lo = 0, hi = 0;
        cv::minMaxIdx(cv::Mat(1, static_cast<int>(data.size()), CV_16U, const_cast<void*>(data.data())), &lo, &hi);
        benchmark::DoNotOptimize(hi);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.nbytes()));
    state.SetLabel("reference: one min/max pass over the same data");
}
BENCHMARK(BM_OneMinMaxPassU16)->Unit(benchmark::kMillisecond);

// Collects the repaint times to print the 16384^2 / 1024^2 ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/min_time"));
            times[name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    return runQtBenchmarks<RatioReporter>(argc, argv);
}
