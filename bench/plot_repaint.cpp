// Repaint cost of a 1600 x 1000 view showing an image that fills it, with levels, the grey map and a
// u8 label overlay (256-row colour table, opacity 0.6) composed onto it as the labeling plot draws
// it, for images of 1024^2 to 16384^2 pixels. Each image side runs in a process of its own.
// The cost should follow the viewport, not the image: the 16384^2 / 1024^2 ratios are printed at the
// end (the whole repaint, and the composing pass alone), with the time of showing a new 16384^2 u16
// image with automatic levels (and repainting it) against one plain parallel min/max pass over the
// same data, measured in the same process.

#include "graphics/plot/ColorMap.h"
#include "graphics/plot/GraphicsLayoutWidget.h"
#include "graphics/plot/ImageItem.h"
#include "graphics/plot/ImageRendering.h"
#include "graphics/plot/PlotItem.h"

#include <QApplication>

#include "QtBenchmarkMain.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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

// The last image made, kept for the repetitions of one benchmark (they run one after another).
const NdArray& cachedImage(int kind, int n)
{
    static std::pair<int, int> key{-1, 0};
    static NdArray image;
    if (key != std::pair{kind, n}) {
        image = NdArray();   // the old one goes before the new one is made
        image = makeImage(kind, n);
        key = {kind, n};
    }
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
        image->setOverlay(labels);   // as the labeling plot draws it: one composed layer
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
        coverView(data.dim(1));
    }

    // The top of an n x n image at the view's aspect: it covers every pixel of the view.
    void coverView(std::int64_t n)
    {
        const double side = static_cast<double>(n);
        plot->setRange(QRectF(0, 0, side, side * kViewHeight / kViewWidth));
        QApplication::processEvents();
    }
};

Scene& scene() { return untilApplicationEnds<Scene>(); }

void BM_Repaint(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    {
        const NdArray& data = cachedImage(kind, n);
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
    ->MinTime(0.5)
    ->Repetitions(kGoalRepetitions)
    ->DisplayAggregatesOnly(true);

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

// The composing pass alone (no painting): a u16 image under a label overlay, sampled for the whole
// view as BM_Repaint shows it, to tell the pass's share of a repaint from Qt's.
void BM_ComposeOnly(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const NdArray& data = cachedImage(GreyU16, n);
    const NdArray labelMap = makeLabels(n);
    const graphics::SampledRenderer image(DType::UInt16, 1, graphics::PixelMapping{graphics::Levels{6553.5, 58981.5},
                                                                                  graphics::ColorMap::grey().lookupTable()});
    const graphics::SampledRenderer labels(DType::UInt8, 1, graphics::PixelMapping{std::nullopt, labelTable(), 0.6});
    const QTransform outputToSource = QTransform::fromScale(double(n) / kViewWidth, double(n) / kViewWidth);
    const QSize size(kViewWidth, kViewHeight);
    QImage frame;
    for (auto _ : state)
        graphics::composeInto(frame, {&image, &data, outputToSource}, graphics::RenderLayer{&labels, &labelMap, outputToSource}, size);
    state.SetLabel("u16 grey + u8 labels " + std::to_string(n) + "^2, 1600 x 1000 samples");
}
BENCHMARK(BM_ComposeOnly)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(kGoalRepetitions)->DisplayAggregatesOnly(true);

constexpr int kNewImageSide = 16384;

// Two different images, so that every step shows a new one.
const std::vector<NdArray>& newImages()
{
    static const std::vector<NdArray> images{makeImage(GreyU16, kNewImageSide), makeImage(GreyU16, kNewImageSide)};
    return images;
}

// What the user waits for when a new image comes: its levels from the data, and the view drawn.
void BM_NewImageAutoLevelsU16(benchmark::State& state)
{
    const std::vector<NdArray>& images = newImages();
    Scene& s = scene();
    s.labels->clear();
    s.image->setImage(images[1]);
    s.coverView(kNewImageSide);
    QWidget* viewport = s.widget.viewport();
    std::size_t next = 0;
    for (auto _ : state) {
        s.image->setImage(images[next]);   // automatic levels
        viewport->repaint();
        next = 1 - next;
    }
    s.image->clear();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(images[0].nbytes()));
    state.SetLabel("u16 16384^2, auto levels + repaint");
}
BENCHMARK(BM_NewImageAutoLevelsU16)->Unit(benchmark::kMillisecond)->Repetitions(kGoalRepetitions)->DisplayAggregatesOnly(true);

// The reference: the image's rows cut into stripes, each stripe's min/max by OpenCV, on all cores.
void BM_ParallelMinMaxPassU16(benchmark::State& state)
{
    const std::vector<NdArray>& images = newImages();
    constexpr int kStripes = 256;
    std::vector<std::pair<double, double>> stripes(kStripes);
    std::size_t next = 0;
    for (auto _ : state) {
        const cv::Mat m = images[next].asMat();
        cv::parallel_for_(cv::Range(0, kStripes), [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k) {
                auto& [lo, hi] = stripes[static_cast<std::size_t>(k)];
                cv::minMaxIdx(m.rowRange(m.rows * k / kStripes, m.rows * (k + 1) / kStripes), &lo, &hi);
            }
        });
        double lo = stripes[0].first, hi = stripes[0].second;
        for (const auto& [stripeLo, stripeHi] : stripes) {
            lo = std::min(lo, stripeLo);
            hi = std::max(hi, stripeHi);
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
        next = 1 - next;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(images[0].nbytes()));
    state.SetLabel("reference: one parallel min/max pass over the same data");
}
BENCHMARK(BM_ParallelMinMaxPassU16)->Unit(benchmark::kMillisecond)->Repetitions(kGoalRepetitions)->DisplayAggregatesOnly(true);

void printGoals(const Medians& medians)
{
    bool headed = false;
    for (int kind = GreyU8; kind <= RgbU8; ++kind) {
        const auto small = medians.time("BM_Repaint/" + std::to_string(kind) + "/1024");
        const auto large = medians.time("BM_Repaint/" + std::to_string(kind) + "/16384");
        if (!small || !large) continue;
        if (!std::exchange(headed, true)) std::printf("Repaint 16384^2 / 1024^2 (goal <= 1.2, each repaint < 8 ms):\n");
        std::printf("  %-9s %7.2f ms / %7.2f ms = %.2f\n", kindName(kind), *large, *small, *large / *small);
    }
    const auto composeSmall = medians.time("BM_ComposeOnly/1024");
    const auto composeLarge = medians.time("BM_ComposeOnly/16384");
    if (composeSmall && composeLarge)
        std::printf("The composing pass alone, u16 grey + labels, 16384^2 / 1024^2:\n  %7.2f ms / %7.2f ms = %.2f\n",
                    *composeLarge, *composeSmall, *composeLarge / *composeSmall);
    const auto shown = medians.time("BM_NewImageAutoLevelsU16");
    const auto pass = medians.time("BM_ParallelMinMaxPassU16");
    if (shown && pass)
        std::printf("New 16384^2 u16 image, auto levels + repaint / one parallel min/max pass (goal <= 2):\n"
                    "  %7.2f ms / %7.2f ms = %.2f\n", *shown, *pass, *shown / *pass);
}

// Benchmarks of one image side share a process; the new-image pair shares one of its own.
std::string groupOf(const std::string& name)
{
    const std::string family = name.substr(0, name.find('/'));
    if (family == "BM_NewImageAutoLevelsU16" || family == "BM_ParallelMinMaxPassU16") return "new 16384^2 images";
    for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1)) {
        const std::string part = name.substr(at + 1, name.find('/', at + 1) - at - 1);
        if (part.size() >= 4 && part.find_first_not_of("0123456789") == std::string::npos) return part + "^2 images";
    }
    return family;
}

}  // namespace

int main(int argc, char** argv)
{
    return runQtBenchmarksPerProcess(argc, argv, groupOf, printGoals);
}
