#pragma once
// A NumPy-like n-dimensional array: runtime element type, shape, byte strides and a shared buffer.
// Views (plane, channel, squeeze, reshape of contiguous data) share the buffer; copy() and astype()
// make new storage. Label maps, images and loader results all travel as NdArray.

#include <QMetaType>
#include <QString>

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace core {

enum class DType { Bool, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float32, Float64 };

std::size_t dtypeSize(DType t);
bool dtypeIsFloat(DType t);
bool dtypeIsSigned(DType t);          // signed integers and floats
QString dtypeName(DType t);           // NumPy's names: "bool", "int8", "uint8", ..., "float64"
std::optional<DType> dtypeFromName(const QString& name);

class NdArray {
public:
    using Shape = std::vector<std::int64_t>;
    using Strides = std::vector<std::int64_t>;  // in bytes

    NdArray();                                   // the empty 1-D array of length 0, uint8
    NdArray(DType dtype, Shape shape);           // new contiguous storage, zero-filled
    // New contiguous storage that the caller overwrites in full before anyone reads it (a decoder's
    // or a copy's target): it may be a block another array of this size gave back.
    static NdArray forOverwrite(DType dtype, Shape shape);

    // New contiguous array holding a copy of `bytes` (C order, dtypeSize(dtype) * product(shape) bytes).
    static NdArray fromBytes(DType dtype, Shape shape, const void* bytes);
    // A view of memory owned by `owner` (kept alive as long as any view lives).
    static NdArray wrap(DType dtype, Shape shape, Strides strides, std::shared_ptr<void> owner, void* data);
    // New array copied from an OpenCV matrix (H x W, or H x W x C when it has more than one channel).
    static NdArray fromMat(const cv::Mat& mat);

    DType dtype() const { return dtype_; }
    const Shape& shape() const { return shape_; }
    const Strides& strides() const { return strides_; }
    int ndim() const { return static_cast<int>(shape_.size()); }
    std::int64_t dim(int axis) const;            // negative axes count from the end
    std::int64_t size() const;                   // number of elements
    std::size_t nbytes() const { return static_cast<std::size_t>(size()) * dtypeSize(dtype_); }
    bool isContiguous() const;

    // Writable access drops the remembered value range (see rememberedRange): the caller may change
    // elements through it.
    void* data()
    {
        rememberedRange_.reset();
        return data_;
    }
    const void* data() const { return data_; }
    template <class T> T* ptr()
    {
        rememberedRange_.reset();
        return static_cast<T*>(data_);
    }
    template <class T> const T* ptr() const { return static_cast<const T*>(data_); }
    // Element access by full index, for tests and small loops; T must match dtype's size.
    template <class T> T& at(std::initializer_list<std::int64_t> index);
    template <class T> const T& at(std::initializer_list<std::int64_t> index) const;
    // Element converted to double, whatever the dtype.
    double value(const std::vector<std::int64_t>& index) const;

    NdArray copy() const;                        // contiguous deep copy
    NdArray contiguous() const;                  // *this when contiguous, else a copy
    NdArray squeeze() const;                     // view without axes of length 1
    NdArray plane(std::int64_t i) const;         // view a[i]: drops axis 0
    NdArray channel(std::int64_t c) const;       // view a[..., c]: drops the last axis
    NdArray reshape(Shape shape) const;          // view when contiguous, else a reshaped copy; one length may be -1
    // New array, NumPy's C-cast rules: ints wrap modulo 2^bits, bools give 0/1, anything to bool is
    // "not zero", floats truncate toward zero. Fixed rule for floats out of the target's range: the
    // truncated value wraps like an int (300.7 -> 44, -1.5 -> 255 as uint8); NaN and infinities give 0.
    NdArray astype(DType dtype) const;

    // OpenCV view of a 2-D array, or of an H x W x C array with C <= 4, for the dtypes OpenCV has
    // (bool as CV_8U); throws std::runtime_error for others. Non-contiguous rows are allowed,
    // non-contiguous columns are not (call contiguous() first). The matrix does not keep the buffer
    // alive: keep the array (not a temporary) while the matrix is used.
    cv::Mat asMat() const;

    // Same owner of the memory (views of one array, or wraps of one owner).
    bool sharesBufferWith(const NdArray& other) const
    {
        return buffer_ && other.buffer_ && !buffer_.owner_before(other.buffer_) && !other.buffer_.owner_before(buffer_);
    }
    bool equals(const NdArray& other) const;     // same dtype, shape and element values

    // The smallest and largest element as measured once the elements held their values
    // (core::rememberValueRange), so that showing the array needs no pass over it. Copies and views of
    // every element keep it; views of a part, and writable access to the elements, drop it.
    struct RememberedRange {
        double low = 0.0;
        double high = 0.0;
    };
    const std::optional<RememberedRange>& rememberedRange() const { return rememberedRange_; }
    void setRememberedRange(std::optional<RememberedRange> range) { rememberedRange_ = range; }

    QString shapeText() const { return shapeText(shape_); }
    static QString shapeText(const Shape& shape);  // "(480, 640)", "(5,)", "()"

private:
    enum class Storage { Zeroed, ForOverwrite };
    NdArray(DType dtype, Shape shape, Storage storage);
    std::int64_t offsetOf(std::initializer_list<std::int64_t> index) const;
    void checkItemSize(std::size_t itemSize) const;  // core::TypeError when it is not dtype's size

    DType dtype_ = DType::UInt8;
    Shape shape_;
    Strides strides_;
    std::shared_ptr<void> buffer_;
    void* data_ = nullptr;
    std::optional<RememberedRange> rememberedRange_;
};

template <class T> T& NdArray::at(std::initializer_list<std::int64_t> index)
{
    checkItemSize(sizeof(T));
    rememberedRange_.reset();
    return *reinterpret_cast<T*>(static_cast<std::byte*>(data_) + offsetOf(index));
}
template <class T> const T& NdArray::at(std::initializer_list<std::int64_t> index) const
{
    checkItemSize(sizeof(T));
    return *reinterpret_cast<const T*>(static_cast<const std::byte*>(data_) + offsetOf(index));
}

}  // namespace core

Q_DECLARE_METATYPE(core::NdArray)
