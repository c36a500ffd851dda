#pragma once
// Loops split over the cores, in two lanes. Work for the screen (drawing a view, counting a shown
// map) runs among workers of its own, first in line, and a thread that waits for it takes up no
// other work meanwhile; work of threads that read ahead runs behind it. In one shared pool a step's
// drawing could queue behind, or while waiting pick up, a read's long pieces, and miss its frame.

#include <opencv2/core.hpp>

#include <functional>

namespace core {

// Runs `body` over `range` in about `stripes` pieces (as many as keep the workers busy for 0), in
// the calling thread's lane, and returns once every piece has run. Nested calls run in the same lane.
void parallelFor(const cv::Range& range, const std::function<void(const cv::Range&)>& body, int stripes = 0);

// Puts the calling thread's loops into the lane behind the screen's: for threads that read ahead.
void runLoopsBehindTheScreen();

// Whether the calling thread's loops run in the lane behind the screen's (also inside a piece of a
// loop of that lane).
bool loopsRunBehindTheScreen();

}  // namespace core
