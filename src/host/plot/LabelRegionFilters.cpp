#include "host/plot/LabelRegionFilters.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>

namespace host {

namespace {

cv::Rect boundsOf(const int* stat)
{
    return {stat[cv::CC_STAT_LEFT], stat[cv::CC_STAT_TOP], stat[cv::CC_STAT_WIDTH], stat[cv::CC_STAT_HEIGHT]};
}

bool touchesSide(const int* stat, const cv::Size& size)
{
    const cv::Rect r = boundsOf(stat);
    return r.x == 0 || r.y == 0 || r.x + r.width == size.width || r.y + r.height == size.height;
}

}  // namespace

int fillHoles(cv::Mat& window, std::uint8_t value, int maxArea, const std::vector<cv::Point>& seeds)
{
    if (maxArea <= 0 || window.empty() || seeds.empty()) return 0;
    // Regions of anything but `value`, 4-connected (the complement of 8-connected label regions).
    const cv::Mat other = window != value;
    cv::Mat ids, stats, centroids;
    const int count = cv::connectedComponentsWithStats(other, ids, stats, centroids, 4, CV_32S);
    const cv::Rect whole(0, 0, window.cols, window.rows);
    std::vector<unsigned char> tried(static_cast<std::size_t>(count), 0);
    int changed = 0;
    for (const cv::Point& seed : seeds) {
        if (!whole.contains(seed)) continue;
        const int id = ids.at<int>(seed);
        if (id == 0 || tried[static_cast<std::size_t>(id)]) continue;
        tried[static_cast<std::size_t>(id)] = 1;
        const int* s = stats.ptr<int>(id);
        if (s[cv::CC_STAT_AREA] >= maxArea || touchesSide(s, window.size())) continue;
        const cv::Rect bounds = boundsOf(s);
        const cv::Mat inside = ids(bounds) == id;
        cv::Mat part = window(bounds);
        if (cv::countNonZero(part & inside) > 0) continue;   // it holds another label: no hole of 0
        part.setTo(value, inside);
        changed += s[cv::CC_STAT_AREA];
    }
    return changed;
}

int removeMadeRegions(cv::Mat& box, const cv::Mat& before, std::uint8_t value, int maxArea,
                      const std::vector<cv::Point>& keep)
{
    if (maxArea <= 0 || box.empty()) return 0;
    CV_Assert(before.size() == box.size() && before.type() == box.type());
    const cv::Mat mine = box == value;
    cv::Mat ids, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mine, ids, stats, centroids, 8, CV_32S);
    std::vector<unsigned char> removable(static_cast<std::size_t>(count), 0);
    bool any = false;
    for (int i = 1; i < count; ++i) {
        removable[static_cast<std::size_t>(i)] = stats.at<int>(i, cv::CC_STAT_AREA) < maxArea;
        any = any || removable[static_cast<std::size_t>(i)];
    }
    if (!any) return 0;
    const cv::Rect whole(0, 0, box.cols, box.rows);
    for (const cv::Point& p : keep)
        if (whole.contains(p)) removable[static_cast<std::size_t>(ids.at<int>(p))] = 0;
    // A region with one pixel that was there before is the user's, whatever its size.
    for (int r = 0; r < box.rows; ++r) {
        const int* id = ids.ptr<int>(r);
        const std::uint8_t* was = before.ptr<std::uint8_t>(r);
        for (int c = 0; c < box.cols; ++c)
            if (id[c] != 0 && was[c] == value) removable[static_cast<std::size_t>(id[c])] = 0;
    }
    if (std::none_of(removable.begin(), removable.end(), [](unsigned char r) { return r != 0; })) return 0;
    int changed = 0;
    for (int r = 0; r < box.rows; ++r) {
        const int* id = ids.ptr<int>(r);
        const std::uint8_t* was = before.ptr<std::uint8_t>(r);
        std::uint8_t* px = box.ptr<std::uint8_t>(r);
        for (int c = 0; c < box.cols; ++c) {
            if (removable[static_cast<std::size_t>(id[c])]) {
                px[c] = was[c];
                ++changed;
            }
        }
    }
    return changed;
}

DistantRegions findDistantRegions(const cv::Mat& map, std::uint8_t value, double maxDistance)
{
    DistantRegions found;
    const cv::Mat mine = map == value;
    cv::Mat stats, centroids;
    const int count = cv::connectedComponentsWithStats(mine, found.ids, stats, centroids, 8, CV_32S);
    if (count <= 2) return found;   // no region, or only one
    int largest = 1;
    for (int i = 2; i < count; ++i)
        if (stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA)) largest = i;

    // Distance of every pixel to the nearest pixel of the largest region.
    const cv::Mat notLargest = found.ids != largest;
    cv::Mat distance;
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
    cv::Mat part = map(box);
    part.setTo(0, found.ids(box) == id);
}

}  // namespace host
