// The hole search of the stroke-end clean-up, against the plain definition of a hole on random maps
// of specks, blobs and other labels: every 4-connected region of 0 with a seed, fewer pixels than
// the fill size, off the window's sides and without another label is found, and nothing else. The
// same search memory serves every map, as it does stroke after stroke.
#include "host/plot/LabelRegionFilters.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <tuple>

namespace {

using PointSet = std::set<std::pair<int, int>>;

PointSet holesByDefinition(const cv::Mat& window, std::uint8_t value, int maxArea, const std::vector<cv::Point>& seeds)
{
    cv::Mat ids, stats, centroids;
    cv::connectedComponentsWithStats(window != value, ids, stats, centroids, 4, CV_32S);
    std::set<int> holes;
    for (const cv::Point& seed : seeds) {
        const int id = ids.at<int>(seed);
        if (id == 0) continue;
        const int* s = stats.ptr<int>(id);
        const bool onSide = s[cv::CC_STAT_LEFT] == 0 || s[cv::CC_STAT_TOP] == 0 ||
                            s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] == window.cols ||
                            s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] == window.rows;
        const bool otherLabel = cv::countNonZero((ids == id) & (window != 0)) > 0;
        if (s[cv::CC_STAT_AREA] < maxArea && !onSide && !otherLabel) holes.insert(id);
    }
    PointSet points;
    for (int r = 0; r < window.rows; ++r)
        for (int c = 0; c < window.cols; ++c)
            if (holes.count(ids.at<int>(r, c))) points.emplace(c, r);
    return points;
}

}  // namespace

TEST(FindHoles, FindsExactlyTheSeededHolesBelowTheFillSize)
{
    std::mt19937 rng(5);
    host::RegionScratch scratch;
    for (int trial = 0; trial < 60; ++trial) {
        const int rows = 20 + trial % 7 * 9, cols = 30 + trial % 5 * 11;
        cv::Mat window(rows, cols, CV_8U, cv::Scalar(0));
        std::uniform_int_distribution<int> row(0, rows - 1), col(0, cols - 1), radius(1, 6), kind(0, 9);
        for (int k = 0; k < 40; ++k) {
            const int v = kind(rng) < 7 ? 1 : (kind(rng) < 5 ? 0 : 2);
            cv::circle(window, {col(rng), row(rng)}, radius(rng), cv::Scalar(v), kind(rng) < 5 ? cv::FILLED : 1);
        }
        std::vector<cv::Point> seeds;
        for (int k = 0; k < 30; ++k) seeds.emplace_back(col(rng), row(rng));
        const int maxArea = std::array{1, 2, 5, 25, 80, 500}[static_cast<std::size_t>(trial % 6)];

        const std::vector<cv::Point> found = host::findHoles(window, 1, maxArea, seeds, scratch);
        PointSet foundSet;
        for (const cv::Point& p : found) foundSet.emplace(p.x, p.y);
        EXPECT_EQ(foundSet.size(), found.size()) << "trial " << trial << ": a pixel given twice";
        EXPECT_EQ(foundSet, holesByDefinition(window, 1, maxArea, seeds)) << "trial " << trial;
        EXPECT_EQ(cv::countNonZero(scratch.marks), 0) << "trial " << trial << ": marks left behind";
    }
}
