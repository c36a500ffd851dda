/*
 * Finds the first value of a map that cannot be a label and words the refusal. Types that hold
 * only labels pass at once, and whole-number maps pass by their range; the rest are walked as
 * doubles. An empty problem text means that the map can be taken.
 */
#include "maps/LabelValues.h"

#include "core/NdArrayRange.h"

#include <cmath>
#include <cstdint>

namespace tessary {

namespace {

// NaN fails the first comparison and infinities fail the range, so floor sees only finite values.
bool isLabelValue(double value)
{
    return value >= 0.0 && value <= 255.0 && std::floor(value) == value;
}

// Walks a bare pointer, so the map must be contiguous. Large 64-bit integers may round as doubles
// but stay outside 0 to 255: the verdict holds, while the reported digits may differ.
template <class T>
std::optional<double> firstOutside(const core::NdArray& contiguous)
{
    const T* values = contiguous.ptr<T>();
    for (std::int64_t i = 0, n = contiguous.size(); i < n; ++i)
        if (!isLabelValue(static_cast<double>(values[i]))) return static_cast<double>(values[i]);
    return std::nullopt;
}

}  // namespace

std::optional<double> firstNonLabelValue(const core::NdArray& map)
{
    using core::DType;
    const DType type = map.dtype();
    if (type == DType::UInt8 || type == DType::Bool || map.size() == 0) return std::nullopt;
    // Whole numbers in range (the common case, 16- or 32-bit label maps) are known from one parallel
    // pass; only floats, and maps that fail, are walked element by element.
    if (!core::dtypeIsFloat(type)) {
        const std::optional<core::ValueRange> range = core::valueRange(map);
        if (range && range->low >= 0.0 && range->high <= 255.0) return std::nullopt;
    }
    const core::NdArray contiguous = map.contiguous();
    switch (type) {
    case DType::Int8: return firstOutside<std::int8_t>(contiguous);
    case DType::Int16: return firstOutside<std::int16_t>(contiguous);
    case DType::UInt16: return firstOutside<std::uint16_t>(contiguous);
    case DType::Int32: return firstOutside<std::int32_t>(contiguous);
    case DType::UInt32: return firstOutside<std::uint32_t>(contiguous);
    case DType::Int64: return firstOutside<std::int64_t>(contiguous);
    case DType::UInt64: return firstOutside<std::uint64_t>(contiguous);
    case DType::Float32: return firstOutside<float>(contiguous);
    case DType::Float64: return firstOutside<double>(contiguous);
    default: return std::nullopt;
    }
}

QString labelValueText(double value)
{
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The limit keeps the cast within the range of long long; a larger value such as 1e20 is
    // written with an exponent.
    if (std::floor(value) == value && std::abs(value) < 1e18) return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 15);
}

QString nonLabelValueProblem(const QString& name, const QString& image, const core::NdArray& map)
{
    const std::optional<double> bad = firstNonLabelValue(map);
    if (!bad) return {};
    // The three texts go in with one call, so a "%2" inside a map's name is not taken for a
    // placeholder.
    return QStringLiteral("the label map \"%1\" of %2 holds %3, which is no label value (labels are whole numbers from 0 "
                          "to 255)")
        .arg(name, image, labelValueText(*bad));
}

}  // namespace tessary
