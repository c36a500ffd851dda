/*
 * Finds connected regions of one label value in an 8-bit map and fills, removes or reports them.
 * All three filters make a mask, label its components with OpenCV and judge each by its
 * statistics; id 0 is the mask's background and is skipped. fillHoles and removeSmallRegions mark
 * ids and let paintComponents change the window at once, while findDistantRegions only reports, so
 * that the caller can save the areas before clearRegion erases them.
 */
#include "host/LabelRegionFilters.h"

#include <opencv2/imgproc.hpp>

#include <limits>

namespace host {

namespace {

// Per component: does it touch a side of the window that counts for `cut`?
bool touchesSide(const int* stat, const cv::Size& size, const WindowCut& sides)
{
    // `right` and `bottom` lie one past the last pixel: a component with left 3 and width 5 in a
    // window 8 wide gives 8 and touches the right side.
    const int left = stat[cv::CC_STAT_LEFT];
    const int top = stat[cv::CC_STAT_TOP];
    const int right = left + stat[cv::CC_STAT_WIDTH];
    const int bottom = top + stat[cv::CC_STAT_HEIGHT];
    return (sides.left && left == 0) || (sides.top && top == 0) || (sides.right && right == size.width) ||
           (sides.bottom && bottom == size.height);
}

// Sets `value` on every pixel whose component id is marked in `chosen`.
int paintComponents(cv::Mat& window, const cv::Mat& ids, const std::vector<unsigned char>& chosen, std::uint8_t value)
{
    int changed = 0;
    for (int r = 0; r < window.rows; ++r) {
        const int* id = ids.ptr<int>(r);
        std::uint8_t* px = window.ptr<std::uint8_t>(r);
        for (int c = 0; c < window.cols; ++c) {
            // chosen[0] is never set by the callers, so pixels outside the mask keep their value.
            if (chosen[static_cast<std::size_t>(id[c])]) {
                px[c] = value;
                ++changed;
            }
        }
    }
    return changed;
}

}  // namespace

int fillHoles(cv::Mat& window, std::uint8_t value, int maxArea)
{
    // A limit of 0 or less switches the filter off.
    if (maxArea <= 0 || window.empty()) return 0;
    // Regions of anything but `value`, 4-connected (the complement of 8-connected label regions).
    const cv::Mat other = window != value;
    cv::Mat ids, stats, centroids;
    const int count = cv::connectedComponentsWithStats(other, ids, stats, centroids, 4, CV_32S);
    std::vector<int> nonZero(static_cast<std::size_t>(count), 0);
    for (int r = 0; r < window.rows; ++r) {
        const int* id = ids.ptr<int>(r);
        const std::uint8_t* px = window.ptr<std::uint8_t>(r);
        // The mask covers every value other than `value`, so one component may mix 0 with other
        // labels. A single such label pixel disqualifies it as a hole.
        for (int c = 0; c < window.cols; ++c)
            if (px[c] != 0 && px[c] != value) ++nonZero[static_cast<std::size_t>(id[c])];
    }
    // Every side counts here, even where the map itself ends, because an area open to the border
    // is not enclosed.
    const WindowCut allSides{true, true, true, true};
    std::vector<unsigned char> chosen(static_cast<std::size_t>(count), 0);
    bool any = false;
    for (int i = 1; i < count; ++i) {
        const int* s = stats.ptr<int>(i);
        // The area limit is exclusive: with maxArea 10, a hole of 9 pixels is filled and one of 10
        // stays.
        if (s[cv::CC_STAT_AREA] < maxArea && nonZero[static_cast<std::size_t>(i)] == 0 &&
            !touchesSide(s, window.size(), allSides)) {
            chosen[static_cast<std::size_t>(i)] = 1;
            any = true;
        }
    }
    return any ? paintComponents(window, ids, chosen, value) : 0;
}

int removeSmallRegions(cv::Mat& window, std::uint8_t value, int maxArea, const WindowCut& cut)
{
    if (maxArea <= 0 || window.empty()) return 0;
    const cv::Mat mine = window == value;
    cv::Mat ids, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mine, ids, stats, centroids, 8, CV_32S);
    std::vector<unsigned char> chosen(static_cast<std::size_t>(count), 0);
    bool any = false;
    for (int i = 1; i < count; ++i) {
        const int* s = stats.ptr<int>(i);
        // Only cut sides protect a region. One at the true edge of the map is seen whole and is
        // removed if small.
        if (s[cv::CC_STAT_AREA] < maxArea && !touchesSide(s, window.size(), cut)) {
            chosen[static_cast<std::size_t>(i)] = 1;
            any = true;
        }
    }
    return any ? paintComponents(window, ids, chosen, 0) : 0;
}

DistantRegions findDistantRegions(const cv::Mat& map, std::uint8_t value, double maxDistance)
{
    DistantRegions found;
    const cv::Mat mine = map == value;
    cv::Mat stats, centroids;
    const int count = cv::connectedComponentsWithStats(mine, found.ids, stats, centroids, 8, CV_32S);
    // The count includes the background, so 2 means a single region, which has nothing to be
    // distant from.
    if (count <= 2) return found;   // no region, or only one
    int largest = 1;
    // On equal areas the lower id stays the largest, since only a strictly greater area replaces
    // it.
    for (int i = 2; i < count; ++i)
        if (stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA)) largest = i;

    // Distance of every pixel to the nearest pixel of the largest region.
    const cv::Mat notLargest = found.ids != largest;
    cv::Mat distance;
    // distanceTransform measures to the nearest zero pixel, hence a mask that is 0 exactly on the
    // largest region. The precise mask gives true Euclidean distances rather than approximations.
    cv::distanceTransform(notLargest, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    std::vector<float> nearest(static_cast<std::size_t>(count), std::numeric_limits<float>::max());
    for (int r = 0; r < map.rows; ++r) {
        const int* id = found.ids.ptr<int>(r);
        const float* d = distance.ptr<float>(r);
        for (int c = 0; c < map.cols; ++c) {
            float& n = nearest[static_cast<std::size_t>(id[c])];
            if (d[c] < n) n = d[c];
        }
    }
    for (int i = 1; i < count; ++i) {
        // A region exactly at the limit stays. If its nearest pixel is 3 columns and 4 rows away,
        // the distance is 5: maxDistance 5 keeps it, 4 reports it.
        if (i == largest || nearest[static_cast<std::size_t>(i)] <= maxDistance) continue;
        const int* s = stats.ptr<int>(i);
        found.regions.emplace_back(i, cv::Rect(s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH],
                                               s[cv::CC_STAT_HEIGHT]));
    }
    return found;
}

void clearRegion(cv::Mat& map, const DistantRegions& found, std::size_t index)
{
    const auto& [id, box] = found.regions.at(index);
    // `part` shares its pixels with `map`, so setTo writes into the map itself.
    cv::Mat part = map(box);
    // The id mask is needed because the rectangle may also enclose pixels of other regions. The
    // ids are not altered, so the regions can be cleared in any order.
    part.setTo(0, found.ids(box) == id);
}

}  // namespace host
