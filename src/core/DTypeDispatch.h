#pragma once
// Running typed code over an array of runtime dtype: `visitDType` calls `f.operator()<T>()` with the
// element type of the dtype, and `loadElement<T>` reads one element at any byte address (views with
// odd strides are not aligned).

#include "core/NdArray.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace core {

template <class F> decltype(auto) visitDType(DType dtype, F&& f)
{
    switch (dtype) {
    case DType::Bool: return f.template operator()<bool>();
    case DType::Int8: return f.template operator()<std::int8_t>();
    case DType::UInt8: return f.template operator()<std::uint8_t>();
    case DType::Int16: return f.template operator()<std::int16_t>();
    case DType::UInt16: return f.template operator()<std::uint16_t>();
    case DType::Int32: return f.template operator()<std::int32_t>();
    case DType::UInt32: return f.template operator()<std::uint32_t>();
    case DType::Int64: return f.template operator()<std::int64_t>();
    case DType::UInt64: return f.template operator()<std::uint64_t>();
    case DType::Float32: return f.template operator()<float>();
    case DType::Float64: return f.template operator()<double>();
    }
    return f.template operator()<std::uint8_t>();
}

template <class T> T loadElement(const std::byte* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

}  // namespace core
