#pragma once
// Which values a label map can hold: label k is stored as the byte k, so only whole numbers from 0
// to 255 are labels. A map with any other value (256, -1, 2.5, NaN) would change when stored as
// bytes (256 would become 0, unlabelled): such a map is refused, never converted.

#include "core/NdArray.h"

#include <QString>

#include <optional>

namespace tessary {

// The first element of `map`, in C order, that is no label value; none when every element is one.
// 8-bit and boolean maps cannot hold another value and are not scanned.
std::optional<double> firstNonLabelValue(const core::NdArray& map);

// How such a value is named in messages: whole numbers without a fraction ("256", "-1"), others as
// they read ("2.5", "nan").
QString labelValueText(double value);

// Why `map` (named `name`, of the image `image`) cannot be taken as labels; empty when it can.
QString nonLabelValueProblem(const QString& name, const QString& image, const core::NdArray& map);

}  // namespace tessary
