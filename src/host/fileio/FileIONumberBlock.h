#pragma once
// A rectangular block of numbers gathered one by one, as nested lists of numbers in a JSON record
// are read: stored compactly (one byte per value while every value is an integer from 0 to 255,
// then 64-bit integers, then doubles) so that a map of numbers costs about what its array will.
// The array it gives is uint8 when every value is an integer from 0 to 255, int64 when every value
// is an integer that fits in 64 bits, float64 otherwise (larger integers count as floats).

#include "core/NdArray.h"

#include <cstdint>
#include <vector>

namespace host::json {

class NumberBlock {
public:
    void add(std::int64_t value);
    void add(std::uint64_t value);
    void add(double value);
    void add(bool value) { add(std::int64_t{value}); }
    // Appends the values of `other` (a block of the shape of the blocks before it).
    void append(const NumberBlock& other);

    std::size_t count() const;
    // The whole block as an array of `shape` (whose product is count()); leaves the block empty.
    core::NdArray take(core::NdArray::Shape shape);
    // The values from `first` on as a new array of `shape`, for splitting a block up again.
    core::NdArray slice(std::size_t first, core::NdArray::Shape shape) const;
    // Value i as a number: int64 or double.
    bool isFloat() const { return kind_ == Kind::Float64; }
    std::int64_t integerAt(std::size_t i) const;
    double floatAt(std::size_t i) const;

private:
    enum class Kind { UInt8, Int64, Float64 };
    void widen(Kind to);
    Kind kind_ = Kind::UInt8;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::int64_t> integers_;
    std::vector<double> floats_;
};

}  // namespace host::json
