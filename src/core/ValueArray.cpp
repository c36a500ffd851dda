/*
 * Turns a Value into one NdArray in two passes over the same tree. shapeOf() walks the nesting
 * depth first, checks that siblings agree in shape and records the leaves' types in Leaves, from
 * which Leaves::result() picks the element type. asArray() allocates the result from both, and
 * fill() walks the tree again in the same order, writing through a cursor that moves on by the
 * bytes written. fill() makes no checks of its own and relies on shapeOf() having thrown for
 * values that are not numeric.
 */
#include "core/ValueArray.h"

#include "core/Errors.h"

#include <cstring>

namespace core {

namespace {

// What the leaves of a nested value require of the result's element type.
struct Leaves {
    bool any = false;
    bool allBool = true;
    bool anyFloat = false;
    std::optional<DType> arrayType;  // the one dtype of all array leaves, when they agree
    bool mixedArrays = false;
    bool anyScalar = false;

    void addScalar(bool isBool, bool isFloat)
    {
        any = anyScalar = true;
        allBool = allBool && isBool;
        anyFloat = anyFloat || isFloat;
    }
    void addArray(DType t)
    {
        any = true;
        allBool = allBool && t == DType::Bool;
        anyFloat = anyFloat || dtypeIsFloat(t);
        // Once set, the flag stays: for dtypes A, B, B the last comparison matches, but the second
        // has already marked the mix.
        if (arrayType && *arrayType != t) mixedArrays = true;
        arrayType = t;
    }
    DType result() const
    {
        if (!any) return DType::Float64;
        // One scalar beside the arrays gives up their common dtype, so that fill() has to write
        // scalars only as bool, int64 or float64.
        if (arrayType && !mixedArrays && !anyScalar) return *arrayType;
        if (allBool) return DType::Bool;
        return anyFloat ? DType::Float64 : DType::Int64;
    }
};

[[noreturn]] void notNumeric()
{
    throw TypeError("the value is not numeric and cannot be taken as an array");
}

// The shape of `value` as an array; collects what its leaves need.
NdArray::Shape shapeOf(const Value& value, Leaves& leaves)
{
    if (const NdArray* a = value.array()) {
        leaves.addArray(a->dtype());
        return a->shape();
    }
    if (std::holds_alternative<bool>(value.v)) { leaves.addScalar(true, false); return {}; }
    if (std::holds_alternative<std::int64_t>(value.v)) { leaves.addScalar(false, false); return {}; }
    if (std::holds_alternative<double>(value.v)) { leaves.addScalar(false, true); return {}; }
    const ValueList* list = value.list();
    if (!list) notNumeric();
    NdArray::Shape shape{static_cast<std::int64_t>(list->size())};
    std::optional<NdArray::Shape> inner;
    for (const Value& item : *list) {
        NdArray::Shape s = shapeOf(item, leaves);
        // [[1, 2], [3]] gives the inner shapes (2) and (1) and throws here; [[], []] agrees on (0)
        // and becomes (2, 0).
        if (inner && *inner != s)
            throw ValueError("setting an array element with a sequence: the nested lists have an inhomogeneous shape");
        inner = std::move(s);
    }
    if (inner) shape.insert(shape.end(), inner->begin(), inner->end());
    return shape;
}

// Writes the leaves of `value` in C order at `out`, converted to `dtype`. Scalars only meet the
// element types they choose (bool, int64, float64).
void fill(const Value& value, DType dtype, std::byte*& out)
{
    if (const NdArray* a = value.array()) {
        // The copy below takes one packed block, so even an array of the right dtype goes through
        // contiguous().
        const NdArray converted = a->dtype() == dtype ? a->contiguous() : a->astype(dtype);
        if (converted.nbytes() > 0) std::memcpy(out, converted.data(), converted.nbytes());
        out += converted.nbytes();
        return;
    }
    if (const ValueList* list = value.list()) {
        for (const Value& v : *list) fill(v, dtype, out);
        return;
    }
    const auto write = [&out](auto element) {
        std::memcpy(out, &element, sizeof(element));
        out += sizeof(element);
    };
    const double number = std::visit(
        [](const auto& v) -> double {
            if constexpr (std::is_arithmetic_v<std::decay_t<decltype(v)>>) return static_cast<double>(v);
            else return 0;
        },
        value.v);
    switch (dtype) {
    case DType::Bool: write(static_cast<std::uint8_t>(number != 0)); break;
    case DType::Int64:
        // An integer is written as it is, because the detour through double would round values
        // beyond 2^53; a bool takes the detour and becomes 0 or 1.
        write(std::holds_alternative<std::int64_t>(value.v) ? std::get<std::int64_t>(value.v)
                                                             : static_cast<std::int64_t>(number));
        break;
    default: write(number); break;
    }
}

}  // namespace

NdArray asArray(const Value& value)
{
    if (const NdArray* a = value.array()) return *a;
    Leaves leaves;
    const NdArray::Shape shape = shapeOf(value, leaves);
    NdArray out(leaves.result(), shape);
    auto* cursor = static_cast<std::byte*>(out.data());
    fill(value, out.dtype(), cursor);
    return out;
}

}  // namespace core
