#pragma once
// Region clean-up on a label map (CV_8U), built on OpenCV's connected components and distance
// transform. The stroke-end filters change only what the stroke made: they are handed the stroke's
// own evidence (the pixels it painted, the map as it was before it) and leave every other region
// and hole as it is.

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace host {

// Work memory that the stroke-end filters keep between strokes, so that a stroke's end takes no
// fresh pages: marks (all 0 between calls) and the pixels of the search under way.
struct RegionScratch {
    cv::Mat marks;
    std::vector<cv::Point> touched;
    cv::Mat ids;
};

// The pixels (window coordinates) of every hole that holds one of `seeds` and has fewer than
// `maxArea` pixels. A hole is a 4-connected region of 0 enclosed by `value`: it touches no other
// label and no side of the window (a region that reaches a side may go on beyond it). Each hole is
// searched from its seed and given up as soon as it proves too large, reaches a side or meets
// another label, so the work follows the seeds and the fill size, not the window's area.
std::vector<cv::Point> findHoles(const cv::Mat& window, std::uint8_t value, int maxArea, const std::vector<cv::Point>& seeds,
                                 RegionScratch& scratch);

// Puts back the pixels of `before` (same size as `box`) on every 8-connected region of `value` in
// `box` that has fewer than `maxArea` pixels, all of them made since `before` (none equals
// `value` there), and that holds none of the `keep` points (box coordinates). A region that reaches
// a side of the box must be cut there by the map's edge or by a pixel that was not made. Returns the
// pixels changed.
int removeMadeRegions(cv::Mat& box, const cv::Mat& before, std::uint8_t value, int maxArea,
                      const std::vector<cv::Point>& keep, RegionScratch& scratch);

// The 8-connected regions of `value` whose nearest pixel lies farther than `maxDistance` pixels
// (Euclidean) from the largest region of `value`: the component ids (CV_32S, over the whole map),
// and for each region that goes its id and bounding rectangle. The caller saves the rectangles
// and then clears them with clearRegion.
struct DistantRegions {
    cv::Mat ids;
    std::vector<std::pair<int, cv::Rect>> regions;
};
DistantRegions findDistantRegions(const cv::Mat& map, std::uint8_t value, double maxDistance);
void clearRegion(cv::Mat& map, const DistantRegions& found, std::size_t index);

}  // namespace host
