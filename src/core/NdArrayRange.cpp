#include "core/NdArrayRange.h"

#include "core/DTypeDispatch.h"
#include "core/ParallelFor.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace core {

namespace {

// Elements per parallel task: large enough that scheduling costs nothing next to the reading.
constexpr std::int64_t kBlockElements = std::int64_t{1} << 18;

// Running minimum and maximum of one element type; NaN compares false and is skipped.
template <class T> struct MinMax {
    T lo = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity() : std::numeric_limits<T>::max();
    T hi = std::numeric_limits<T>::has_infinity ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::lowest();
    void add(T v)
    {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    void add(const MinMax& other)
    {
        if (other.empty()) return;
        add(other.lo);
        add(other.hi);
    }
    bool empty() const { return !(lo <= hi); }
};

// OpenCV's depth for the element types its vectorised min/max reads as they are; -1 for the others
// (bool, whose bytes are read as bool; 32-bit unsigned and 64-bit integers; floats, whose NaN
// OpenCV does not skip).
template <class T> constexpr int openCvDepth()
{
    if constexpr (std::is_same_v<T, std::uint8_t>) return CV_8U;
    else if constexpr (std::is_same_v<T, std::int8_t>) return CV_8S;
    else if constexpr (std::is_same_v<T, std::uint16_t>) return CV_16U;
    else if constexpr (std::is_same_v<T, std::int16_t>) return CV_16S;
    else if constexpr (std::is_same_v<T, std::int32_t>) return CV_32S;
    else return -1;
}

// Minimum and maximum of `n` consecutive elements.
template <class T> MinMax<T> rangeOfRun(const T* p, std::int64_t n)
{
    MinMax<T> range;
    if constexpr (openCvDepth<T>() >= 0) {
        // OpenCV counts elements in int: a longer row is read in pieces.
        constexpr std::int64_t kPiece = std::int64_t{1} << 30;
        for (std::int64_t begin = 0; begin < n; begin += kPiece) {
            double lo = 0, hi = 0;
            const auto count = static_cast<int>(std::min(kPiece, n - begin));
            cv::minMaxIdx(cv::Mat(1, count, openCvDepth<T>(), const_cast<T*>(p + begin)), &lo, &hi);
            range.add(static_cast<T>(lo));
            range.add(static_cast<T>(hi));
        }
    } else {
        // Independent lanes, so that the compiler can keep them in vector registers.
        constexpr int kLanes = 16;
        MinMax<T> lanes[kLanes];
        std::int64_t i = 0;
        for (; i + kLanes <= n; i += kLanes)
            for (int j = 0; j < kLanes; ++j) lanes[j].add(p[i + j]);
        for (; i < n; ++i) range.add(p[i]);
        for (const MinMax<T>& lane : lanes) range.add(lane);
    }
    return range;
}

// Set while a reader measures on its own thread: the readers of a series run side by side already,
// and a parallel pass of each would have them queue for the same workers.
thread_local bool onTheCallersThread = false;

// Reduces `tasks` pieces of work in parallel, each into its own slot, then merges the slots.
template <class T, class Piece> MinMax<T> reduceInParallel(std::int64_t tasks, Piece piece)
{
    std::vector<MinMax<T>> parts(static_cast<std::size_t>(tasks));
    auto body = [&](const cv::Range& range) {
        for (int t = range.start; t < range.end; ++t) parts[static_cast<std::size_t>(t)] = piece(t);
    };
    if (tasks == 1 || onTheCallersThread) body(cv::Range(0, static_cast<int>(tasks)));
    else parallelFor(cv::Range(0, static_cast<int>(tasks)), body);
    MinMax<T> range;
    for (const MinMax<T>& part : parts) range.add(part);
    return range;
}

template <class T> MinMax<T> rangeOf(const NdArray& a)
{
    const std::int64_t n = a.size();
    if (a.isContiguous()) {
        const T* p = a.ptr<T>();
        const std::int64_t tasks = (n + kBlockElements - 1) / kBlockElements;
        return reduceInParallel<T>(tasks, [&](std::int64_t t) {
            const std::int64_t begin = t * kBlockElements;
            return rangeOfRun(p + begin, std::min(kBlockElements, n - begin));
        });
    }
    // A strided 2-D or 3-D view (a crop, a channel of a colour image): its rows, in place.
    const auto* base = static_cast<const std::byte*>(a.data());
    const auto& st = a.strides();
    const std::int64_t rows = a.dim(0), columns = a.dim(1);
    const std::int64_t channels = a.ndim() == 3 ? a.dim(2) : 1;
    const std::int64_t channelStride = a.ndim() == 3 ? st[2] : 0;
    const auto item = static_cast<std::int64_t>(sizeof(T));
    const bool rowsAreRuns = (channels == 1 || channelStride == item) && (columns == 1 || st[1] == channels * item);
    const std::int64_t rowsPerTask = std::max<std::int64_t>(1, kBlockElements / std::max<std::int64_t>(1, columns * channels));
    const std::int64_t tasks = (rows + rowsPerTask - 1) / rowsPerTask;
    return reduceInParallel<T>(tasks, [&](std::int64_t t) {
        MinMax<T> range;
        for (std::int64_t y = t * rowsPerTask, end = std::min(rows, y + rowsPerTask); y < end; ++y) {
            const std::byte* row = base + y * st[0];
            if (rowsAreRuns) {
                range.add(rangeOfRun(reinterpret_cast<const T*>(row), columns * channels));
                continue;
            }
            for (std::int64_t x = 0; x < columns; ++x)
                for (std::int64_t c = 0; c < channels; ++c) range.add(loadElement<T>(row + x * st[1] + c * channelStride));
        }
        return range;
    });
}

}  // namespace

std::optional<ValueRange> valueRange(const NdArray& array)
{
    if (array.size() == 0) return std::nullopt;
    if (const auto& remembered = array.rememberedRange()) return ValueRange{remembered->low, remembered->high};
    if (!array.isContiguous() && array.ndim() != 2 && array.ndim() != 3)
        return valueRange(array.contiguous());   // rare: no image the views draw has this form
    return visitDType(array.dtype(), [&]<class T>() -> std::optional<ValueRange> {
        const MinMax<T> range = rangeOf<T>(array);
        if (range.empty()) return std::nullopt;
        return ValueRange{static_cast<double>(range.lo), static_cast<double>(range.hi)};
    });
}

void rememberValueRange(NdArray& array)
{
    array.setRememberedRange(std::nullopt);
    onTheCallersThread = true;
    const std::optional<ValueRange> range = valueRange(array);
    onTheCallersThread = false;
    if (range)
        array.setRememberedRange(NdArray::RememberedRange{range->low, range->high});
}

}  // namespace core
