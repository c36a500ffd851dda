#pragma once
// Region clean-up on a label map (CV_8U), built on OpenCV's connected components and distance
// transform. The stroke-end filters work on a window of the map: regions that reach a side of the
// window where the map goes on are left alone, since their full extent is unknown there.

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace host {

// Which sides of a window lie inside the map (the map continues beyond them).
struct WindowCut {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

// Sets to `value` every 4-connected region of 0 that is enclosed by `value` (it touches no other
// label and no side of the window) and has fewer than `maxArea` pixels. Returns the pixels changed.
int fillHoles(cv::Mat& window, std::uint8_t value, int maxArea);

// Sets to 0 every 8-connected region of `value` with fewer than `maxArea` pixels, except regions
// that touch a cut side of the window. Returns the pixels changed.
int removeSmallRegions(cv::Mat& window, std::uint8_t value, int maxArea, const WindowCut& cut);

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
