#include "core/ParallelFor.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <utility>

namespace core {

namespace {

thread_local bool behindTheScreen = false;

int cores()
{
    return std::max(1, tbb::info::default_concurrency());
}

// Workers serve the screen's lane first: a read's loop gets the cores the screen's leaves.
tbb::task_arena& screenLane()
{
    static tbb::task_arena arena(cores(), 1, tbb::task_arena::priority::high);
    return arena;
}

tbb::task_arena& readLane()
{
    static tbb::task_arena arena(cores(), 1, tbb::task_arena::priority::low);
    return arena;
}

// The lane of the loop whose piece this thread is running, if any: a loop nested in it stays in
// that lane, also on a worker thread that has no lane of its own.
thread_local tbb::task_arena* pieceLane = nullptr;

tbb::task_arena& laneOfThisThread()
{
    if (pieceLane) return *pieceLane;
    return behindTheScreen ? readLane() : screenLane();
}

}  // namespace

void parallelFor(const cv::Range& range, const std::function<void(const cv::Range&)>& body, int stripes)
{
    const int length = range.end - range.start;
    if (length <= 0) return;
    if (length == 1 || stripes == 1) {
        body(range);
        return;
    }
    tbb::task_arena& lane = laneOfThisThread();
    const auto run = [&](const tbb::blocked_range<int>& piece) {
        tbb::task_arena* const outer = std::exchange(pieceLane, &lane);
        body(cv::Range(piece.begin(), piece.end()));
        pieceLane = outer;
    };
    lane.execute([&] {
        // Isolated: a thread waiting for its pieces runs none of another loop's.
        tbb::this_task_arena::isolate([&] {
            if (stripes <= 0) {
                tbb::parallel_for(tbb::blocked_range<int>(range.start, range.end), run, tbb::auto_partitioner());
                return;
            }
            const int grain = (length + std::min(stripes, length) - 1) / std::min(stripes, length);
            tbb::parallel_for(tbb::blocked_range<int>(range.start, range.end, grain), run, tbb::simple_partitioner());
        });
    });
}

void runLoopsBehindTheScreen()
{
    behindTheScreen = true;
}

bool loopsRunBehindTheScreen()
{
    return &laneOfThisThread() == &readLane();
}

}  // namespace core
