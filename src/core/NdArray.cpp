/*
 * Implements a strided, typed n-dimensional array in the manner of NumPy. An array is a shared
 * buffer, a data pointer into it, a shape and strides in bytes; views such as plane() and
 * channel() share the buffer and differ in the other three, while copy() and astype() write a new
 * C-order buffer. Code that needs the element type goes through visitDType(), and walks over
 * arbitrary strides go through forEachElement(). Because of the sharing, a write through a view
 * also changes the array it came from.
 */
#include "core/NdArray.h"

#include "core/Errors.h"
#include "core/PixelBuffers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <stdexcept>

namespace core {

namespace {

struct DTypeInfo {
    DType type;
    const char* name;
    std::size_t size;
    bool isFloat;
    bool isSigned;
};

// info() indexes this table with the numeric value of the DType, so the entries must stand in the
// order of the enumerators, with none left out.
constexpr DTypeInfo kDTypes[] = {
    {DType::Bool, "bool", 1, false, false},      {DType::Int8, "int8", 1, false, true},
    {DType::UInt8, "uint8", 1, false, false},    {DType::Int16, "int16", 2, false, true},
    {DType::UInt16, "uint16", 2, false, false},  {DType::Int32, "int32", 4, false, true},
    {DType::UInt32, "uint32", 4, false, false},  {DType::Int64, "int64", 8, false, true},
    {DType::UInt64, "uint64", 8, false, false},  {DType::Float32, "float32", 4, true, true},
    {DType::Float64, "float64", 8, true, true},
};

const DTypeInfo& info(DType t)
{
    return kDTypes[static_cast<int>(t)];
}

// Works from the last axis to the first, each stride being the bytes spanned by all axes after it.
// Shape (2, 3, 4) with 2-byte elements gives strides (24, 8, 2).
NdArray::Strides contiguousStrides(const NdArray::Shape& shape, std::size_t itemSize)
{
    NdArray::Strides strides(shape.size());
    std::int64_t step = static_cast<std::int64_t>(itemSize);
    for (std::size_t i = shape.size(); i-- > 0;) {
        strides[i] = step;
        // A length of 0 counts as 1, so the strides before an empty axis do not collapse to 0.
        step *= std::max<std::int64_t>(shape[i], 1);
    }
    return strides;
}

// An empty shape gives 1, which is why a 0-d array holds one element.
std::int64_t product(const NdArray::Shape& shape)
{
    return std::accumulate(shape.begin(), shape.end(), std::int64_t{1}, std::multiplies<>());
}

// Calls f(T*) with the element pointer type of `t`.
template <class F> decltype(auto) visitDType(DType t, F&& f)
{
    // The null pointers carry only a type: callers strip the pointer from decltype and must not
    // dereference it.
    switch (t) {
    case DType::Bool: return f(static_cast<bool*>(nullptr));
    case DType::Int8: return f(static_cast<std::int8_t*>(nullptr));
    case DType::UInt8: return f(static_cast<std::uint8_t*>(nullptr));
    case DType::Int16: return f(static_cast<std::int16_t*>(nullptr));
    case DType::UInt16: return f(static_cast<std::uint16_t*>(nullptr));
    case DType::Int32: return f(static_cast<std::int32_t*>(nullptr));
    case DType::UInt32: return f(static_cast<std::uint32_t*>(nullptr));
    case DType::Int64: return f(static_cast<std::int64_t*>(nullptr));
    case DType::UInt64: return f(static_cast<std::uint64_t*>(nullptr));
    case DType::Float32: return f(static_cast<float*>(nullptr));
    case DType::Float64: return f(static_cast<double*>(nullptr));
    }
    throw std::logic_error("unknown dtype");
}

// NumPy's C-style cast: integers wrap modulo 2^bits, anything to bool is "not zero", floats truncate
// toward zero. Floats outside the target's range follow one fixed rule: the truncated value wraps
// modulo 2^bits like an integer (300.7 -> 44 and -1.5 -> 255 as uint8, as NumPy gives on x86-64);
// NaN, infinities and values beyond the 64-bit range give 0.
template <class To, class From> To castElement(From v)
{
    if constexpr (std::is_same_v<To, bool>) {
        // A float is compared, not truncated first, so 0.5 becomes true, and so does NaN, which
        // differs from zero.
        return v != From{};
    } else if constexpr (std::is_floating_point_v<To>) {
        return static_cast<To>(v);
    } else if constexpr (std::is_floating_point_v<From>) {
        // The conversions to 64-bit integers truncate toward zero; NaN fails every comparison.
        constexpr From kTwo63 = static_cast<From>(9223372036854775808.0);
        // The lower bound is included and the upper one is not, because -2^63 fits a signed 64-bit
        // integer and 2^63 does not. Going through 64 bits first keeps the conversion defined; the
        // narrowing to To then wraps.
        if (v >= -kTwo63 && v < kTwo63) return static_cast<To>(static_cast<std::int64_t>(v));
        // Values from 2^63 up to just below 2^64 fit only the unsigned type.
        if (v >= 0 && v < 2 * kTwo63) return static_cast<To>(static_cast<std::uint64_t>(v));
        return To{};
    } else {
        return static_cast<To>(v);  // two's-complement wrap-around, as NumPy
    }
}

// Bool elements are read as bytes and tested for "not zero": wrapped memory may hold bytes other
// than 0 and 1, and reading those as C++ bool is undefined.
template <class T> struct Stored { using type = T; };
template <> struct Stored<bool> { using type = std::uint8_t; };

template <class T> T loadElement(const void* p)
{
    typename Stored<T>::type raw;
    // The bytes are copied because a strided view may place an element at an address not aligned
    // for its type.
    std::memcpy(&raw, p, sizeof(raw));
    if constexpr (std::is_same_v<T, bool>) return raw != 0;
    else return raw;
}

// Visits every element of `a` in C order, passing the byte pointer of each. Strided arrays are walked
// row by row along the last axis, so the cost per element stays a pointer step.
template <class F> void forEachElement(const NdArray& a, F&& f)
{
    const auto n = a.size();
    // Besides saving work, this keeps the division by the last axis length below from dividing by
    // zero.
    if (n == 0) return;
    const auto* base = static_cast<const std::byte*>(a.data());
    const int nd = a.ndim();
    if (nd == 0 || a.isContiguous()) {
        const auto item = static_cast<std::int64_t>(dtypeSize(a.dtype()));
        for (std::int64_t i = 0; i < n; ++i) f(base + i * item);
        return;
    }
    const auto& shape = a.shape();
    const auto& strides = a.strides();
    const auto last = static_cast<std::size_t>(nd - 1);
    const std::int64_t inner = shape[last];
    const std::int64_t innerStride = strides[last];
    // Holds the position on every axis but the last, like the digits of a counter; offset is the
    // byte offset that belongs to it.
    std::vector<std::int64_t> index(last, 0);
    std::int64_t offset = 0;
    for (std::int64_t row = 0, rows = n / inner; row < rows; ++row) {
        const std::byte* p = base + offset;
        for (std::int64_t j = 0; j < inner; ++j, p += innerStride) f(p);
        // Steps the counter to the next row. An axis that reaches its length gives back its whole
        // span, returns to 0 and carries into the axis before it. For shape (2, 2, 3), the second
        // row ends with index (0, 2): the offset loses two steps of axis 1 and gains one of axis
        // 0, which gives index (1, 0).
        for (std::size_t d = last; d-- > 0;) {
            offset += strides[d];
            if (++index[d] < shape[d]) break;
            offset -= strides[d] * shape[d];
            index[d] = 0;
        }
    }
}

}  // namespace

std::size_t dtypeSize(DType t) { return info(t).size; }
bool dtypeIsFloat(DType t) { return info(t).isFloat; }
bool dtypeIsSigned(DType t) { return info(t).isSigned; }
QString dtypeName(DType t) { return QString::fromLatin1(info(t).name); }

// The match is exact and case-sensitive, so "uint8" is found and "UInt8" gives nullopt.
std::optional<DType> dtypeFromName(const QString& name)
{
    for (const auto& d : kDTypes)
        if (name == QLatin1String(d.name)) return d.type;
    return std::nullopt;
}

// The default array is one-dimensional with length 0, not 0-d, so it has no elements.
NdArray::NdArray() : NdArray(DType::UInt8, Shape{0}) {}

NdArray::NdArray(DType dtype, Shape shape) : NdArray(dtype, std::move(shape), Storage::Zeroed) {}

NdArray::NdArray(DType dtype, Shape shape, Storage storage) : dtype_(dtype), shape_(std::move(shape))
{
    std::int64_t bytes64 = static_cast<std::int64_t>(dtypeSize(dtype_));
    for (auto d : shape_) {
        if (d < 0) throw ValueError("negative dimensions are not allowed");
        // Checked before allocating, since a product that wrapped around would ask for a buffer
        // far too small for the shape.
        if (__builtin_mul_overflow(bytes64, d, &bytes64)) throw ValueError("array is too big");
    }
    strides_ = contiguousStrides(shape_, dtypeSize(dtype_));
    buffer_ = storage == Storage::Zeroed ? pixel_buffers::zeroed(nbytes()) : pixel_buffers::forOverwrite(nbytes());
    data_ = buffer_.get();
}

// No zeroing is asked for, so the caller must write every element before one is read.
NdArray NdArray::forOverwrite(DType dtype, Shape shape)
{
    return NdArray(dtype, std::move(shape), Storage::ForOverwrite);
}

// The source must hold the elements densely in C order. It is copied, so it need not outlive the
// array, and it is not read when the array is empty.
NdArray NdArray::fromBytes(DType dtype, Shape shape, const void* bytes)
{
    NdArray a = forOverwrite(dtype, std::move(shape));
    if (a.nbytes() > 0) std::memcpy(a.data_, bytes, a.nbytes());
    return a;
}

// Copies nothing: the array points at `data` and holds `owner` so that the memory stays alive. The
// two may differ, for instance when the data starts inside a larger block. Strides are in bytes,
// and the caller must see that they stay within that memory.
NdArray NdArray::wrap(DType dtype, Shape shape, Strides strides, std::shared_ptr<void> owner, void* data)
{
    if (strides.size() != shape.size()) throw ValueError("strides and shape differ in length");
    NdArray a;
    a.dtype_ = dtype;
    a.shape_ = std::move(shape);
    a.strides_ = std::move(strides);
    a.buffer_ = std::move(owner);
    a.data_ = data;
    return a;
}

// Copies the matrix into a dense array of shape (rows, cols), or (rows, cols, channels) when there
// is more than one channel. The channel order stays as it is.
NdArray NdArray::fromMat(const cv::Mat& mat)
{
    DType t;
    switch (mat.depth()) {
    case CV_8U: t = DType::UInt8; break;
    case CV_8S: t = DType::Int8; break;
    case CV_16U: t = DType::UInt16; break;
    case CV_16S: t = DType::Int16; break;
    case CV_32S: t = DType::Int32; break;
    case CV_32F: t = DType::Float32; break;
    case CV_64F: t = DType::Float64; break;
    default: throw TypeError("unsupported OpenCV matrix depth");
    }
    if (mat.dims != 2) throw ValueError("only 2-D OpenCV matrices convert to arrays");
    Shape shape{mat.rows, mat.cols};
    if (mat.channels() > 1) shape.push_back(mat.channels());
    NdArray a = forOverwrite(t, shape);
    const std::size_t rowBytes = static_cast<std::size_t>(mat.cols) * mat.elemSize();
    // Rows are copied one at a time because a matrix may have padding between them, as a region
    // cut from a larger one does. With 50 columns of three 8-bit channels, each row takes 150
    // bytes here.
    for (int r = 0; r < mat.rows; ++r)
        std::memcpy(static_cast<std::byte*>(a.data_) + static_cast<std::size_t>(r) * rowBytes, mat.ptr(r), rowBytes);
    return a;
}

std::int64_t NdArray::dim(int axis) const
{
    const int n = ndim();
    // Negative axes count from the end: for shape (480, 640, 3), -1 becomes 2 and gives 3.
    const int a = axis < 0 ? axis + n : axis;
    if (a < 0 || a >= n) throw std::out_of_range("axis out of range");
    return shape_[static_cast<std::size_t>(a)];
}

std::int64_t NdArray::size() const { return product(shape_); }

bool NdArray::isContiguous() const
{
    // With at most one element no stride is ever stepped over, so the strides cannot matter.
    if (size() <= 1) return true;
    // As NumPy: the stride of an axis of length 1 is never used, so it does not count.
    const Strides expected = contiguousStrides(shape_, dtypeSize(dtype_));
    for (std::size_t d = 0; d < shape_.size(); ++d)
        if (shape_[d] != 1 && strides_[d] != expected[d]) return false;
    return true;
}

// Compares byte sizes, not kinds: a 4-byte type fits int32, uint32 and float32 alike.
void NdArray::checkItemSize(std::size_t itemSize) const
{
    if (itemSize != dtypeSize(dtype_))
        throw TypeError("element type does not fit an array of " + dtypeName(dtype_).toStdString());
}

// Returns a byte offset from data_, not an element number. With strides (24, 8, 2), index {1, 2,
// 3} gives 24 + 16 + 6 = 46. Negative indices are refused, unlike the negative axes of dim().
std::int64_t NdArray::offsetOf(std::initializer_list<std::int64_t> index) const
{
    if (static_cast<int>(index.size()) != ndim()) throw std::out_of_range("wrong number of indices");
    std::int64_t offset = 0;
    std::size_t d = 0;
    for (auto i : index) {
        if (i < 0 || i >= shape_[d]) throw std::out_of_range("index out of range");
        offset += i * strides_[d++];
    }
    return offset;
}

double NdArray::value(const std::vector<std::int64_t>& index) const
{
    if (static_cast<int>(index.size()) != ndim()) throw std::out_of_range("wrong number of indices");
    std::int64_t offset = 0;
    for (std::size_t d = 0; d < index.size(); ++d) {
        if (index[d] < 0 || index[d] >= shape_[d]) throw std::out_of_range("index out of range");
        offset += index[d] * strides_[d];
    }
    const auto* p = static_cast<const std::byte*>(data_) + offset;
    return visitDType(dtype_, [p](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        // Going through double rounds 64-bit integers whose magnitude needs more than 53 bits.
        return static_cast<double>(loadElement<T>(p));
    });
}

// The result is dense in C order and has memory of its own, whatever the strides of this array.
NdArray NdArray::copy() const
{
    NdArray out = forOverwrite(dtype_, shape_);
    auto* dst = static_cast<std::byte*>(out.data_);
    const std::size_t item = dtypeSize(dtype_);
    if (isContiguous()) {
        if (nbytes() > 0) std::memcpy(dst, data_, nbytes());
        return out;
    }
    forEachElement(*this, [&](const std::byte* src) {
        // forEachElement() visits in C order, so moving dst on by one element each time fills the
        // output densely.
        std::memcpy(dst, src, item);
        dst += item;
    });
    return out;
}

// An array that is already dense comes back sharing its buffer, so writes to the result may reach
// this array; use copy() where they must not.
NdArray NdArray::contiguous() const
{
    return isContiguous() ? *this : copy();
}

// Gives a view without the axes of length 1: (1, 480, 640, 1) becomes (480, 640), and (1, 1)
// becomes 0-d with its single element. The data pointer stays, because index 0 is the only one on
// a dropped axis.
NdArray NdArray::squeeze() const
{
    NdArray v = *this;
    v.shape_.clear();
    v.strides_.clear();
    for (std::size_t d = 0; d < shape_.size(); ++d) {
        if (shape_[d] == 1) continue;
        v.shape_.push_back(shape_[d]);
        v.strides_.push_back(strides_[d]);
    }
    return v;
}

NdArray NdArray::plane(std::int64_t i) const
{
    if (ndim() < 1) throw std::out_of_range("a 0-d array has no planes");
    if (i < 0 || i >= shape_[0]) throw std::out_of_range("plane index out of range");
    NdArray v = *this;
    // The remembered range describes the whole array and may be wider than that of one plane. With
    // a single plane the elements are the same, so it still holds.
    if (shape_[0] != 1) v.rememberedRange_.reset();
    v.data_ = static_cast<std::byte*>(data_) + i * strides_[0];
    v.shape_.erase(v.shape_.begin());
    v.strides_.erase(v.strides_.begin());
    return v;
}

// The counterpart of plane() for the last axis. The view keeps the strides of the interleaved
// data: a channel of a dense (H, W, 3) uint8 array has a column stride of 3, so asMat() refuses it
// when W is above 1 unless contiguous() is called first.
NdArray NdArray::channel(std::int64_t c) const
{
    if (ndim() < 1) throw std::out_of_range("a 0-d array has no channels");
    if (c < 0 || c >= shape_.back()) throw std::out_of_range("channel index out of range");
    NdArray v = *this;
    if (shape_.back() != 1) v.rememberedRange_.reset();
    v.data_ = static_cast<std::byte*>(data_) + c * strides_.back();
    v.shape_.pop_back();
    v.strides_.pop_back();
    return v;
}

NdArray NdArray::reshape(Shape shape) const
{
    // One length may be -1, as in NumPy: it takes whatever the others leave.
    const auto unknown = std::count(shape.begin(), shape.end(), std::int64_t{-1});
    const bool valid = unknown <= 1 && std::all_of(shape.begin(), shape.end(), [](auto d) { return d >= -1; });
    if (valid && unknown == 1) {
        // The -1 is itself a factor, so negating the product gives that of the other lengths. For
        // 24 elements and shape (-1, 6), the product is -6, known is 6 and the open length becomes
        // 4. If known is 0 or does not divide the size, the -1 stays and the check below throws.
        const std::int64_t known = -product(shape);
        if (known > 0 && size() % known == 0)
            *std::find(shape.begin(), shape.end(), std::int64_t{-1}) = size() / known;
    }
    const bool fits = valid && std::all_of(shape.begin(), shape.end(), [](auto d) { return d >= 0; });
    if (!fits || product(shape) != size())
        throw ValueError("cannot reshape array of size " + std::to_string(size()) + " into shape "
                         + shapeText(shape).toStdString());
    // Shares the buffer when this array is dense and copies otherwise, so whether writes to the
    // result reach this array depends on the strides.
    NdArray v = contiguous();
    v.shape_ = std::move(shape);
    v.strides_ = contiguousStrides(v.shape_, dtypeSize(dtype_));
    return v;
}

// Dispatches twice, first on the target type and then on the source type, so that the inner loop
// runs castElement() with both types fixed. The result is a new dense array even when the two
// types are equal.
NdArray NdArray::astype(DType target) const
{
    NdArray out = forOverwrite(target, shape_);
    visitDType(target, [&](auto* toTag) {
        using To = std::remove_pointer_t<decltype(toTag)>;
        visitDType(dtype_, [&](auto* fromTag) {
            using From = std::remove_pointer_t<decltype(fromTag)>;
            To* dst = static_cast<To*>(out.data_);
            if (isContiguous()) {
                using Raw = typename Stored<From>::type;
                const Raw* src = static_cast<const Raw*>(data_);
                // Bool sources are read as bytes and compared with zero, so a stored 7 converts to
                // 1, the same as in the strided path below.
                std::transform(src, src + size(), dst, [](Raw v) {
                    if constexpr (std::is_same_v<From, bool>) return castElement<To, bool>(v != 0);
                    else return castElement<To, From>(v);
                });
                return;
            }
            forEachElement(*this, [&](const std::byte* p) { *dst++ = castElement<To, From>(loadElement<From>(p)); });
        });
    });
    return out;
}

// Makes a matrix header over this array's memory without copying. The header does not keep the
// buffer alive, so the array, or another that shares its buffer, must outlive it, and writes
// through the matrix change the array. Bool goes out as 8-bit; uint32, int64 and uint64 throw.
cv::Mat NdArray::asMat() const
{
    int depth;
    switch (dtype_) {
    case DType::Bool:
    case DType::UInt8: depth = CV_8U; break;
    case DType::Int8: depth = CV_8S; break;
    case DType::UInt16: depth = CV_16U; break;
    case DType::Int16: depth = CV_16S; break;
    case DType::Int32: depth = CV_32S; break;
    case DType::Float32: depth = CV_32F; break;
    case DType::Float64: depth = CV_64F; break;
    default: throw TypeError("arrays of " + dtypeName(dtype_).toStdString() + " have no OpenCV form");
    }
    const std::int64_t item = static_cast<std::int64_t>(dtypeSize(dtype_));
    int channels = 1;
    if (ndim() == 3) {
        channels = static_cast<int>(shape_[2]);
        if (channels < 1 || channels > 4 || strides_[2] != item)
            throw ValueError("only 1 to 4 interleaved channels have an OpenCV form");
    } else if (ndim() != 2) {
        throw ValueError("only 2-D and 3-D arrays have an OpenCV form");
    }
    // cv::Mat has a free step only between rows, so pixels must lie side by side within a row. A
    // single column has no second pixel to reach, so its stride is not looked at.
    if (shape_[1] > 1 && strides_[1] != item * channels)
        throw ValueError("array columns are not contiguous");
    // Row padding is carried over as the step. With a single row the stored stride may be
    // arbitrary, so the step comes from the width: 640 pixels of three 8-bit channels give 1920.
    const auto step = static_cast<std::size_t>(shape_[0] > 1 ? strides_[0] : item * channels * std::max<std::int64_t>(shape_[1], 1));
    return cv::Mat(static_cast<int>(shape_[0]), static_cast<int>(shape_[1]), CV_MAKETYPE(depth, channels), data_, step);
}

bool NdArray::equals(const NdArray& other) const
{
    // The types must match too: equal numbers held as int32 and int64 do not make equal arrays.
    // Strides may differ, since both sides are brought to dense form below.
    if (dtype_ != other.dtype_ || shape_ != other.shape_) return false;
    const NdArray a = contiguous();
    const NdArray b = other.contiguous();
    if (a.nbytes() == 0) return true;
    // Element values, not bytes: NaN differs from itself, -0.0 equals 0.0, every non-zero bool byte is true.
    return visitDType(dtype_, [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        const std::size_t item = sizeof(typename Stored<T>::type);
        const auto* pa = static_cast<const std::byte*>(a.data_);
        const auto* pb = static_cast<const std::byte*>(b.data_);
        for (std::int64_t i = 0, n = a.size(); i < n; ++i)
            if (!(loadElement<T>(pa + i * item) == loadElement<T>(pb + i * item))) return false;
        return true;
    });
}

QString NdArray::shapeText(const Shape& shape)
{
    // One axis is written with a trailing comma, as a Python tuple: (5,). Shape (480, 640) gives
    // "(480, 640)" and an empty shape gives "()".
    if (shape.size() == 1) return QStringLiteral("(%1,)").arg(shape[0]);
    QStringList parts;
    for (auto d : shape) parts << QString::number(d);
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

}  // namespace core
