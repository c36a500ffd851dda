#include "window/BrevantLabelCounts.h"

#include "window/Brevant.h"

#include "core/ParallelFor.h"

#include <opencv2/core.hpp>

#include <QRect>

#include <algorithm>
#include <array>
#include <vector>

namespace tessary {

namespace {

cv::Rect toCv(const QRect& r)
{
    return cv::Rect(r.x(), r.y(), r.width(), r.height());
}

// Pixels of `value` in `pixels` where `skip` (same size, or empty for none) is zero.
std::int64_t countValue(const cv::Mat& pixels, int value, const cv::Mat& skip)
{
    cv::Mat equal;
    cv::compare(pixels, value, equal, cv::CMP_EQ);
    if (!skip.empty()) equal.setTo(0, skip);
    return cv::countNonZero(equal);
}

// Pixels of labels 1 and 2 in rows [begin, end) of an 8-bit map, read once. Counted in runs of at
// most 255 pixels into byte counters, which the compiler keeps in vector lanes of 16 or 32 pixels
// (64-bit counters took four times as long, on the GUI thread as each image is shown).
std::array<std::int64_t, 2> countOnesAndTwos(const cv::Mat& m, int begin, int end)
{
    std::array<std::int64_t, 2> counts{};
    for (int y = begin; y < end; ++y) {
        const std::uint8_t* row = m.ptr<std::uint8_t>(y);
        for (int x0 = 0; x0 < m.cols; x0 += 255) {
            const int x1 = std::min(m.cols, x0 + 255);
            std::uint8_t ones = 0, twos = 0;
            for (int x = x0; x < x1; ++x) {
                ones = static_cast<std::uint8_t>(ones + (row[x] == 1));
                twos = static_cast<std::uint8_t>(twos + (row[x] == 2));
            }
            counts[0] += ones;
            counts[1] += twos;
        }
    }
    return counts;
}

}  // namespace

LabelCounts countLabels(const core::NdArray& map)
{
    const cv::Mat m = map.asMat();
    if (m.depth() != CV_8U || m.channels() != 1)
        return LabelCounts{countValue(m, 1, {}), countValue(m, 2, {}), map.size()};
    // A new image's counts: one pass in bands of rows on all cores, with no image-sized temporary.
    const int bands = std::clamp(m.rows / 64, 1, 256);
    std::vector<std::array<std::int64_t, 2>> parts(static_cast<std::size_t>(bands));
    core::parallelFor(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b)
            parts[static_cast<std::size_t>(b)] = countOnesAndTwos(m, static_cast<int>(std::int64_t{m.rows} * b / bands),
                                                                  static_cast<int>(std::int64_t{m.rows} * (b + 1) / bands));
    });
    LabelCounts counts{0, 0, map.size()};
    for (const auto& part : parts) {
        counts.label1 += part[0];
        counts.label2 += part[1];
    }
    return counts;
}

void applyEditToCounts(LabelCounts& counts, const core::NdArray& map, const host::LabelEdit& edit)
{
    const cv::Mat m = map.asMat();
    const QRect bounds(0, 0, m.cols, m.rows);
    const auto& patches = edit.patches();
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const QRect r = patches[i].rect.intersected(bounds);
        if (r.isEmpty() || patches[i].pixels.empty()) continue;
        // Pixels an earlier patch already holds were counted with that patch.
        cv::Mat seen;
        for (std::size_t j = 0; j < i; ++j) {
            const QRect overlap = patches[j].rect.intersected(r);
            if (overlap.isEmpty()) continue;
            if (seen.empty()) seen = cv::Mat::zeros(r.height(), r.width(), CV_8U);
            seen(toCv(overlap.translated(-r.topLeft()))).setTo(1);
        }
        const cv::Mat before = patches[i].pixels(toCv(r.translated(-patches[i].rect.topLeft())));
        const cv::Mat after = m(toCv(r));
        counts.label1 += countValue(after, 1, seen) - countValue(before, 1, seen);
        counts.label2 += countValue(after, 2, seen) - countValue(before, 2, seen);
    }
}

bool LabelCountTracker::holds(const core::NdArray& map) const
{
    return map_ && map_->sharesBufferWith(map) && map_->data() == map.data() && map_->shape() == map.shape() &&
           map_->strides() == map.strides();
}

void LabelCountTracker::noteEdit(const core::NdArray& map, const host::LabelEdit& edit)
{
    if (!holds(map) || edit.isNull()) {
        forget();
        return;
    }
    applyEditToCounts(counts_, map, edit);
}

LabelCounts LabelCountTracker::countsOf(const core::NdArray& map)
{
    if (!holds(map)) {
        counts_ = countLabels(map);
        map_ = map;
    }
    return counts_;
}

LabelCountTracker& labelCountsOf(BrevantClass& window)
{
    if (auto* tracker = window.findChild<LabelCountTracker*>(QString(), Qt::FindDirectChildrenOnly)) return *tracker;
    return *new LabelCountTracker(&window);
}

}  // namespace tessary
