/*
 * Collects numbers in one of three vectors, chosen by kind_, and turns them into an NdArray. The
 * add overloads pass a value on until it reaches the vector of its type; one that does not fit
 * makes widen convert what is there first. Kinds only grow, from bytes to int64 to double, until
 * take hands the vector over and starts again at bytes.
 */
#include "host/fileio/FileIONumberBlock.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace host::json {

namespace {
// INT64_MAX has no exact double but 2^63 has, so the range test takes -2^63 and stops just below
// 2^63.
constexpr double kTwoTo63 = 9223372036854775808.0;

template <class T> core::NdArray wrapVector(std::vector<T>&& values, core::DType dtype, core::NdArray::Shape shape)
{
    values.shrink_to_fit();
    auto owner = std::make_shared<std::vector<T>>(std::move(values));
    core::NdArray::Strides strides(shape.size());
    std::int64_t stride = static_cast<std::int64_t>(sizeof(T));
    // C order, the last dimension tightly packed: shape {2, 3} of int64 gives strides {24, 8}.
    for (std::size_t i = shape.size(); i-- > 0;) {
        strides[i] = stride;
        stride *= shape[i];
    }
    // Read before owner is moved into the call below, where it could already be null.
    void* data = owner->data();
    return core::NdArray::wrap(dtype, std::move(shape), std::move(strides), std::move(owner), data);
}
}  // namespace

// Callers pass only a wider kind than the present one; UInt8 to UInt8 would copy nothing and still
// empty bytes_. Int64 values beyond 2^53 may be rounded as doubles.
void NumberBlock::widen(Kind to)
{
    if (to == Kind::Int64 && kind_ == Kind::UInt8) {
        integers_.assign(bytes_.begin(), bytes_.end());
    } else if (to == Kind::Float64 && kind_ == Kind::UInt8) {
        floats_.assign(bytes_.begin(), bytes_.end());
    } else if (to == Kind::Float64 && kind_ == Kind::Int64) {
        floats_.reserve(integers_.size());
        for (std::int64_t v : integers_) floats_.push_back(static_cast<double>(v));
    }
    bytes_ = {};
    if (to == Kind::Float64) integers_ = {};
    kind_ = to;
}

void NumberBlock::add(std::int64_t value)
{
    if (kind_ == Kind::UInt8 && value >= 0 && value <= 255) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        return;
    }
    if (kind_ == Kind::Float64) {
        floats_.push_back(static_cast<double>(value));
        return;
    }
    // Widen before the push: its assign replaces whatever integers_ holds.
    if (kind_ == Kind::UInt8) widen(Kind::Int64);
    integers_.push_back(value);
}

void NumberBlock::add(std::uint64_t value)
{
    // 2^63 and above go on as doubles, fail the range test there and so make the block Float64.
    if (value <= static_cast<std::uint64_t>(INT64_MAX)) add(static_cast<std::int64_t>(value));
    else add(static_cast<double>(value));
}

void NumberBlock::add(double value)
{
    // An integral value that fits in 64 bits counts as an integer (3.0 as 3); anything else is a float.
    if (std::isfinite(value) && value == std::floor(value) && value >= -kTwoTo63 && value < kTwoTo63 && kind_ != Kind::Float64) {
        add(static_cast<std::int64_t>(value));
        return;
    }
    if (kind_ != Kind::Float64) widen(Kind::Float64);
    floats_.push_back(value);
}

void NumberBlock::append(const NumberBlock& other)
{
    // Relies on the order of the enumerators. After this, other is of the same kind or a narrower
    // one, so the cases below only convert upwards.
    if (other.kind_ > kind_) widen(other.kind_);
    switch (kind_) {
    case Kind::UInt8: bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); break;
    case Kind::Int64:
        if (other.kind_ == Kind::UInt8) integers_.insert(integers_.end(), other.bytes_.begin(), other.bytes_.end());
        else integers_.insert(integers_.end(), other.integers_.begin(), other.integers_.end());
        break;
    case Kind::Float64:
        for (std::size_t i = 0, n = other.count(); i < n; ++i) floats_.push_back(other.floatAt(i));
        break;
    }
}

std::size_t NumberBlock::count() const
{
    switch (kind_) {
    case Kind::UInt8: return bytes_.size();
    case Kind::Int64: return integers_.size();
    default: return floats_.size();
    }
}

std::int64_t NumberBlock::integerAt(std::size_t i) const
{
    return kind_ == Kind::UInt8 ? std::int64_t{bytes_[i]} : integers_[i];
}

double NumberBlock::floatAt(std::size_t i) const
{
    return kind_ == Kind::Float64 ? floats_[i] : static_cast<double>(integerAt(i));
}

core::NdArray NumberBlock::take(core::NdArray::Shape shape)
{
    const Kind kind = kind_;
    kind_ = Kind::UInt8;
    if (kind == Kind::UInt8) return wrapVector(std::move(bytes_), core::DType::UInt8, std::move(shape));
    if (kind == Kind::Int64) return wrapVector(std::move(integers_), core::DType::Int64, std::move(shape));
    return wrapVector(std::move(floats_), core::DType::Float64, std::move(shape));
}

core::NdArray NumberBlock::slice(std::size_t first, core::NdArray::Shape shape) const
{
    // first counts values, not bytes: the pointers are typed, so 4 in an Int64 block skips 32
    // bytes.
    switch (kind_) {
    case Kind::UInt8: return core::NdArray::fromBytes(core::DType::UInt8, std::move(shape), bytes_.data() + first);
    case Kind::Int64: return core::NdArray::fromBytes(core::DType::Int64, std::move(shape), integers_.data() + first);
    default: return core::NdArray::fromBytes(core::DType::Float64, std::move(shape), floats_.data() + first);
    }
}

}  // namespace host::json
