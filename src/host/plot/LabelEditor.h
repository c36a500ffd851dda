#pragma once
// The label-edit engine behind the plot: strokes of the labeling tools, the stroke-end clean-up, the
// distance filter and undo, on a u8 H x W label map held as a shared buffer. Every operation
// touches only the pixels it may change (a stroke event: the footprint swept since the last event)
// and returns a LabelEdit with the pixels it replaced; a null edit means nothing changed. The
// clean-up at a stroke's end changes only what that stroke made, never what was there before it.

#include "host/plot/LabelEdit.h"
#include "host/plot/LabelRegionFilters.h"
#include "host/plot/LabelTool.h"
#include "host/plot/LabelUndoHistory.h"
#include "host/plot/ToolFootprint.h"

#include "core/NdArray.h"

#include <QPoint>
#include <QRect>

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace host {

struct ToolSettings {
    LabelTool tool = LabelTool::Off;
    ToolShape shape = ToolShape::Disk;
    int size = 25;
    int angle = 0;
    int colorIndex = 1;      // the label value painted
    int fillHole = 0;        // 0: off
    int removeRgn = 0;       // 0: off
    int offsetLower = 50;    // thresholdlower: v >= s - offsetLower
    int offsetUpper = 50;    // thresholdupper: v <= s + offsetUpper
    int loDiff = -50;        // thresholdbetween: s + loDiff <= v <= s + upDiff
    int upDiff = 50;
    int distanceFilter = 4;
};

class LabelEditor {
public:
    LabelEditor();

    // The map to edit (u8, 2-D), or none. A map in another buffer starts a fresh history.
    void setLabel(std::optional<core::NdArray> label);
    const std::optional<core::NdArray>& label() const { return label_; }

    ToolSettings& settings() { return settings_; }
    const ToolSettings& settings() const { return settings_; }
    // The footprint of the current shape, size and angle (rebuilt when they change).
    const ToolFootprint& footprint();

    // A stroke: `pixel` is (column, row); `erase` paints 0 (brush and threshold tools only).
    // `grey` is the image the threshold tools read; s is its value at the first pixel.
    LabelEdit beginStroke(QPoint pixel, bool erase, const std::optional<core::NdArray>& grey);
    LabelEdit continueStroke(QPoint pixel);   // stamps the footprint along the segment from the last pixel
    // Ends the stroke with its clean-up, on what the stroke painted only: holes that its paint closed
    // or cut off and that are smaller than fillHole are filled; regions of the label that it painted
    // entirely, smaller than removeRgn and holding none of its pointer positions (the speckle of a
    // threshold tool) are taken back. An erasing or relabelling (change-label) stroke has no clean-up.
    LabelEdit endStroke();
    bool strokeActive() const { return stroke_.has_value(); }

    LabelEdit applyDistanceFilter(int maxDistance);

    // Takes back the last step; the edit returned is of kind Undo.
    LabelEdit undo();
    // An edit another holder made on this same map (it joins the history).
    void recordForeign(const LabelEdit& edit);
    const LabelUndoHistory& history() const { return history_; }
    void clearHistory() { history_.clear(); }

private:
    struct Stroke {
        std::uint64_t step = 0;
        bool erase = false;
        bool relabel = false;            // change-label: only pixels that carried a label change
        QPoint last;
        QRect changed;                   // bounding rectangle of this stroke's changes
        std::vector<LabelPatch> replaced;   // what its events replaced, in their order
        std::vector<QPoint> positions;      // where the pointer was pressed and moved, on the map
        std::optional<cv::Mat> grey;     // single-channel view of the threshold image
        double low = 0, high = 0;        // pass range of the threshold tools
    };

    std::uint8_t paintValue() const;
    // Applies the current tool under `mask` (CV_8U, 255 inside) placed at `rect` of the map.
    LabelEdit applyUnderMask(const cv::Mat& mask, const QRect& rect);
    // Commits the window `rect` of the map to `after`, saving what changes; null when nothing does.
    LabelEdit commitWindow(const QRect& rect, const cv::Mat& after, std::uint64_t step);
    // The map under `box` as it was before the stroke began (in scratch memory).
    cv::Mat beforeStroke(const Stroke& stroke, const QRect& box);
    void notePosition(QPoint pixel);
    void sweepMask(QPoint from, QPoint to, cv::Mat& mask, QRect& rect);
    cv::Mat scratch(int index, int rows, int cols);   // a CV_8U work area of at least rows x cols

    std::optional<core::NdArray> label_;
    ToolSettings settings_;
    std::optional<ToolFootprint> footprint_;
    std::vector<cv::Point> hull_;        // convex hull of the footprint, relative to its anchor
    std::optional<Stroke> stroke_;
    LabelUndoHistory history_;
    std::array<cv::Mat, 3> scratch_;
    RegionScratch regionScratch_;
};

}  // namespace host
