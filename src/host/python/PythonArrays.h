#pragma once
// Conversion of Python values (NumPy arrays and anything np.asarray accepts) to core::NdArray.
// The GIL must be held.

#include "core/NdArray.h"

namespace pybind11 { class handle; }

namespace host::python {

// A new NdArray with the value's dtype and shape. Non-numeric dtypes (objects, text, complex, dates)
// are a core::TypeError naming the dtype; float16 becomes float32.
core::NdArray toNdArray(pybind11::handle value);

}  // namespace host::python
