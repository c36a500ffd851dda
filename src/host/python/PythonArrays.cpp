/*
 * Turns a Python value into a core::NdArray in stages: NumPy makes it an array, its dtype kind is
 * checked, and its memory is rearranged into one native, contiguous block. Only then is the
 * element type looked up and the block handed over with its shape. Values that cannot be
 * represented end as a core::TypeError naming the dtype.
 */
#include "host/python/PythonArrays.h"

#include "core/Errors.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace host::python {

namespace {

// Kind alone gives no width, so both are needed: 'i' with 4 bytes is Int32. A pair without a
// counterpart, such as a 16-byte 'f', falls out of the switches to nullopt.
std::optional<core::DType> dtypeOf(char kind, py::ssize_t itemSize)
{
    using core::DType;
    switch (kind) {
    case 'b': return DType::Bool;
    case 'i':
        switch (itemSize) {
        case 1: return DType::Int8;
        case 2: return DType::Int16;
        case 4: return DType::Int32;
        case 8: return DType::Int64;
        }
        break;
    case 'u':
        switch (itemSize) {
        case 1: return DType::UInt8;
        case 2: return DType::UInt16;
        case 4: return DType::UInt32;
        case 8: return DType::UInt64;
        }
        break;
    case 'f':
        switch (itemSize) {
        case 4: return DType::Float32;
        case 8: return DType::Float64;
        }
        break;
    }
    return std::nullopt;
}

}  // namespace

core::NdArray toNdArray(py::handle value)
{
    py::module_ np = py::module_::import("numpy");
    py::object array = np.attr("asarray")(value);
    py::object dtype = array.attr("dtype");
    const auto kind = py::str(dtype.attr("kind")).cast<std::string>();
    // Half floats are widened first because dtypeOf has no 2-byte 'f' case and would reject them.
    if (kind == "f" && dtype.attr("itemsize").cast<int>() == 2)
        array = array.attr("astype")(np.attr("float32"));
    else if (kind != "b" && kind != "i" && kind != "u" && kind != "f")
        throw core::TypeError("expected a numeric array, got dtype " + py::str(dtype).cast<std::string>());
    // Native byte order and C order, so that the bytes can be copied as they are.
    array = np.attr("ascontiguousarray")(array, array.attr("dtype").attr("newbyteorder")("="));

    // This handle keeps the buffer alive while data() is read below.
    auto contiguous = array.cast<py::array>();
    const auto type = dtypeOf(contiguous.dtype().kind(), contiguous.itemsize());
    if (!type)
        throw core::TypeError("unsupported array dtype " + py::str(contiguous.dtype()).cast<std::string>());
    core::NdArray::Shape shape(contiguous.shape(), contiguous.shape() + contiguous.ndim());
    return core::NdArray::fromBytes(*type, std::move(shape), contiguous.data());
}

}  // namespace host::python
