/*
 * Searches for enclosed holes, takes back small fresh regions and finds regions far from the
 * largest one, on 8-bit label maps. The hole search is a breadth-first fill from seeds over
 * 4-connected pixels, while the other filters label 8-connected regions and decide per component
 * id. The two stroke-end filters share a RegionScratch whose matrices grow but never shrink, and
 * each call works in their top-left corner. findHoles only reports pixels; removeMadeRegions
 * writes into its box. Distant regions take two steps: findDistantRegions lists them, then
 * clearRegion erases one per call, using the ids found.
 */
#include "host/plot/LabelRegionFilters.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>

namespace host {

std::vector<cv::Point> findHoles(const cv::Mat& window, std::uint8_t value, int maxArea, const std::vector<cv::Point>& seeds,
                                 RegionScratch& scratch)
{
    std::vector<cv::Point> holes;
    if (maxArea <= 1 || window.empty() || seeds.empty()) return holes;   // no hole has fewer than 1 pixel
    CV_Assert(window.type() == CV_8U);
    // Fresh marks must be zero, since 0 is kUnseen; replacing the old matrix loses nothing because
    // it holds only zeros between calls.
    if (scratch.marks.rows < window.rows || scratch.marks.cols < window.cols)
        scratch.marks = cv::Mat::zeros(std::max(scratch.marks.rows, window.rows), std::max(scratch.marks.cols, window.cols), CV_8U);
    cv::Mat marks = scratch.marks(cv::Rect(0, 0, window.cols, window.rows));
    enum : std::uint8_t { kUnseen = 0, kSearching, kNotAHole, kHole };
    std::vector<cv::Point>& touched = scratch.touched;
    touched.clear();
    const auto area = static_cast<std::size_t>(maxArea);
    const cv::Point steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const cv::Point& seed : seeds) {
        if (seed.x < 0 || seed.y < 0 || seed.x >= window.cols || seed.y >= window.rows) continue;
        if (marks.at<std::uint8_t>(seed) != kUnseen || window.at<std::uint8_t>(seed) == value) continue;
        // Pixels from first onward belong to this seed's search and double as its queue; earlier
        // entries stay so that the final reset reaches them.
        const std::size_t first = touched.size();
        touched.push_back(seed);
        marks.at<std::uint8_t>(seed) = kSearching;
        bool hole = true;
        for (std::size_t next = first; hole && next < touched.size(); ++next) {
            const cv::Point p = touched[next];
            // Stopping at a side also keeps the neighbour reads below inside the window.
            if (window.at<std::uint8_t>(p) != 0 || p.x == 0 || p.y == 0 || p.x == window.cols - 1 || p.y == window.rows - 1) {
                hole = false;   // another label, or a side: what lies beyond is unknown
                break;
            }
            for (const cv::Point& step : steps) {
                const cv::Point q = p + step;
                if (window.at<std::uint8_t>(q) == value) continue;
                std::uint8_t& mark = marks.at<std::uint8_t>(q);
                // With maxArea 4 and 3 pixels queued, one more unseen neighbour gives 3 + 1 >= 4
                // and ends the search: a hole of 3 is reported, one of 4 is not.
                if (mark == kNotAHole || (mark == kUnseen && touched.size() - first + 1 >= area)) {
                    hole = false;   // joins a region already found too large, or grows to the fill size
                    break;
                }
                if (mark == kUnseen) {
                    mark = kSearching;
                    touched.push_back(q);
                }
            }
        }
        const std::uint8_t found = hole ? kHole : kNotAHole;
        // Marking an abandoned search too lets a later seed of the same region stop as soon as it
        // meets these pixels, and two seeds in one hole report it once.
        for (std::size_t k = first; k < touched.size(); ++k) marks.at<std::uint8_t>(touched[k]) = found;
        if (hole) holes.insert(holes.end(), touched.begin() + static_cast<std::ptrdiff_t>(first), touched.end());
    }
    // Resetting just the touched pixels restores the all-zero marks the next call relies on,
    // without a pass over the window.
    for (const cv::Point& p : touched) marks.at<std::uint8_t>(p) = kUnseen;
    return holes;
}

int removeMadeRegions(cv::Mat& box, const cv::Mat& before, std::uint8_t value, int maxArea,
                      const std::vector<cv::Point>& keep, RegionScratch& scratch)
{
    if (maxArea <= 0 || box.empty()) return 0;
    CV_Assert(before.size() == box.size() && before.type() == box.type());
    const cv::Mat mine = box == value;
    if (scratch.ids.rows < box.rows || scratch.ids.cols < box.cols)
        scratch.ids.create(std::max(scratch.ids.rows, box.rows), std::max(scratch.ids.cols, box.cols), CV_32S);
    // This view already has the size and type OpenCV asks for, so the labelling writes into the
    // scratch memory instead of allocating.
    cv::Mat ids = scratch.ids(cv::Rect(0, 0, box.cols, box.rows));
    cv::Mat stats, centroids;
    const int count = cv::connectedComponentsWithStats(mine, ids, stats, centroids, 8, CV_32S);
    // Entry 0 is the background and stays 0, so keep points off the label and background pixels in
    // the last loop need no test of their own.
    std::vector<unsigned char> removable(static_cast<std::size_t>(count), 0);
    bool any = false;
    for (int i = 1; i < count; ++i) {
        // The limit is strict: with maxArea 5, a region of 4 pixels is a candidate and one of 5
        // stays.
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
                // No pixel of a removable region equalled value before, so each write is a real
                // change and the count is exact.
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
    // Id 0 is the background, so the search starts at 1; on equal areas the lower id wins.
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
        // A region at exactly maxDistance stays. If the largest region ends at column 2 and
        // another starts at column 6 of the same row, the distance is 4 and a limit of 4 keeps it;
        // starting at column 7 it is listed.
        if (i == largest || nearest[static_cast<std::size_t>(i)] <= maxDistance) continue;
        const int* s = stats.ptr<int>(i);
        found.regions.emplace_back(i, cv::Rect(s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH],
                                               s[cv::CC_STAT_HEIGHT]));
    }
    return found;
}

// The map must have the size the ids were computed for. The id mask is needed because bounding
// rectangles of different regions can overlap; an index out of range throws.
void clearRegion(cv::Mat& map, const DistantRegions& found, std::size_t index)
{
    const auto& [id, box] = found.regions.at(index);
    cv::Mat part = map(box);
    part.setTo(0, found.ids(box) == id);
}

}  // namespace host
