#include "core/ParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Every index of the range runs exactly once, whatever the split, on the screen's lane and on the
// lane of a thread that reads ahead, and with a loop nested in another.
TEST(ParallelFor, RunsEveryIndexOnceInEitherLaneAndNested)
{
    struct Case {
        int begin, end, stripes;
    };
    const std::vector<Case> cases = {{0, 0, 0}, {5, 6, 0}, {0, 1000, 0}, {0, 1000, 1}, {3, 1000, 7},
                                     {0, 10, 10}, {0, 10, 64}, {-20, 20, 3}};
    auto check = [&](const char* lane, bool behind) {
        for (const Case& c : cases) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(std::max(0, c.end - c.begin)));
            core::parallelFor(cv::Range(c.begin, c.end), [&](const cv::Range& piece) {
                for (int i = piece.start; i < piece.end; ++i) ++runs[static_cast<std::size_t>(i - c.begin)];
            }, c.stripes);
            for (std::size_t i = 0; i < runs.size(); ++i)
                ASSERT_EQ(runs[i].load(), 1) << lane << " [" << c.begin << ", " << c.end << ") in " << c.stripes << " at " << i;
        }
        // A nested loop runs in its outer loop's lane, whichever thread runs the outer piece.
        std::vector<std::atomic<int>> cells(64 * 64);
        std::atomic<int> inOtherLane{0};
        core::parallelFor(cv::Range(0, 64), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y)
                core::parallelFor(cv::Range(0, 64), [&](const cv::Range& columns) {
                    if (core::loopsRunBehindTheScreen() != behind) ++inOtherLane;
                    for (int x = columns.start; x < columns.end; ++x) ++cells[static_cast<std::size_t>(y * 64 + x)];
                });
        }, 8);
        for (const auto& cell : cells) ASSERT_EQ(cell.load(), 1) << lane << " nested";
        EXPECT_EQ(inOtherLane.load(), 0) << lane;
    };
    check("screen", false);
    std::thread reader([&] {
        core::runLoopsBehindTheScreen();
        check("reads", true);
    });
    reader.join();
}

}  // namespace
