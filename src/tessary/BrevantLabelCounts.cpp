/*
 * Counts the pixels labeled 1 and 2 in a label map and keeps those counts current without
 * rescanning the map after each edit. The tracker remembers one map with its counts: countsOf
 * scans in full when given a different map, and noteEdit corrects the counts from the patches of
 * an edit. The patches hold the pixels as they were before, so the map must already carry the edit
 * when noteEdit is called. An in-place change that is not noted leaves the counts stale, since
 * only the map's identity is compared.
 */
#include "BrevantLabelCounts.h"

#include "Brevant.h"

#include <opencv2/core.hpp>

#include <QRect>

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

}  // namespace

LabelCounts countLabels(const core::NdArray& map)
{
    const cv::Mat m = map.asMat();
    return LabelCounts{countValue(m, 1, {}), countValue(m, 2, {}), map.size()};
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
        // If patch 0 saved a pixel as 0, patch 1 saved it as 1 and it is now 2, patch 0 alone
        // gives label2 +1. Without the mask, patch 1 would add another +1 and take 1 from label1.
        for (std::size_t j = 0; j < i; ++j) {
            const QRect overlap = patches[j].rect.intersected(r);
            if (overlap.isEmpty()) continue;
            if (seen.empty()) seen = cv::Mat::zeros(r.height(), r.width(), CV_8U);
            seen(toCv(overlap.translated(-r.topLeft()))).setTo(1);
        }
        // Shifts the clipped rectangle into the patch's own coordinates: a patch starting at x =
        // -3 is read from its column 3.
        const cv::Mat before = patches[i].pixels(toCv(r.translated(-patches[i].rect.topLeft())));
        const cv::Mat after = m(toCv(r));
        counts.label1 += countValue(after, 1, seen) - countValue(before, 1, seen);
        counts.label2 += countValue(after, 2, seen) - countValue(before, 2, seen);
    }
}

// The same buffer is not enough: a view with another start, shape or strides covers other pixels.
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

// The tracker is looked up among the window's direct children and created when none is there, so
// repeated calls share one.
LabelCountTracker& labelCountsOf(BrevantClass& window)
{
    if (auto* tracker = window.findChild<LabelCountTracker*>(QString(), Qt::FindDirectChildrenOnly)) return *tracker;
    return *new LabelCountTracker(&window);
}

}  // namespace tessary
