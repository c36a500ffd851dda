/*
 * Reduces colour arrays to one luma value per pixel while keeping their element type. The entry
 * point sorts arrays by shape, and only those with three or four channels go on to a typed loop
 * chosen by element type. That loop computes in double and hands each result to a conversion step
 * that fits it back into the type. No state is kept between calls, and the input is only read.
 */
#include "tessary/views/GrayscaleConversion.h"

#include "core/DTypeDispatch.h"
#include "core/ParallelFor.h"

#include <opencv2/core/utility.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace tessary {

namespace {

// The luma in the element type T, as the conversion rules say.
template <class T> T fromLuma(double luma)
{
    // The weights are all positive, so a pixel becomes true as soon as one of its three channels
    // is true.
    if constexpr (std::is_same_v<T, bool>) {
        return luma != 0.0;
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(luma);
    } else {
        const double rounded = std::nearbyint(luma);   // ties to even in the default rounding mode
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
        constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
        if (!(rounded > lo)) return std::numeric_limits<T>::lowest();
        // For Int64, hi becomes 2^63, one above the largest value, so >= must catch equality
        // before a cast that would be undefined.
        if (rounded >= hi) return std::numeric_limits<T>::max();   // hi may round up past the type's max
        return static_cast<T>(rounded);
    }
}

template <class T> core::NdArray luma(const core::NdArray& rgb)
{
    const auto h = rgb.dim(0), w = rgb.dim(1);
    core::NdArray out(rgb.dtype(), {h, w});
    const auto* base = static_cast<const std::byte*>(rgb.data());
    const auto rs = rgb.strides()[0], cs = rgb.strides()[1], ch = rgb.strides()[2];
    T* dst = out.ptr<T>();
    core::parallelFor(cv::Range(0, static_cast<int>(h)), [&](const cv::Range& rows) {
        for (std::int64_t y = rows.start; y < rows.end; ++y) {
            // Input steps use the array's own byte strides, so views with gaps between elements
            // work; output rows are packed w elements apart. Each row writes only its own line, so
            // the parallel ranges need no lock.
            const std::byte* p = base + y * rs;
            T* line = dst + y * w;
            for (std::int64_t x = 0; x < w; ++x, p += cs) {
                const double r = static_cast<double>(core::loadElement<T>(p));
                const double g = static_cast<double>(core::loadElement<T>(p + ch));
                const double b = static_cast<double>(core::loadElement<T>(p + 2 * ch));
                // For UInt8 (10, 20, 30) this gives 2.126 + 14.304 + 2.166 = 18.596, stored as 19.
                line[x] = fromLuma<T>((0.2126 * r + 0.7152 * g) + 0.0722 * b);
            }
        }
    });
    return out;
}

}  // namespace

std::optional<core::NdArray> to_grayscale_image(const std::optional<core::NdArray>& data)
{
    if (!data) return std::nullopt;
    const core::NdArray& a = *data;
    if (a.ndim() != 3) return a;
    const auto channels = a.dim(2);
    if (channels == 1) return a.channel(0);
    if (channels != 3 && channels != 4) return a;
    using core::DType;
    switch (a.dtype()) {
    case DType::Bool: return luma<bool>(a);
    case DType::Int8: return luma<std::int8_t>(a);
    case DType::UInt8: return luma<std::uint8_t>(a);
    case DType::Int16: return luma<std::int16_t>(a);
    case DType::UInt16: return luma<std::uint16_t>(a);
    case DType::Int32: return luma<std::int32_t>(a);
    case DType::UInt32: return luma<std::uint32_t>(a);
    case DType::Int64: return luma<std::int64_t>(a);
    case DType::UInt64: return luma<std::uint64_t>(a);
    case DType::Float32: return luma<float>(a);
    case DType::Float64: return luma<double>(a);
    }
    // Reached only for an element type without a case above; the array then keeps its channels.
    return a;
}

bool is_multichannel_image(const std::optional<core::NdArray>& data)
{
    return data && data->ndim() == 3 && data->dim(2) > 1;
}

}  // namespace tessary
