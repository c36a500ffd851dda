#pragma once
// A 64-bit fingerprint of an array's elements (with its element type and shape): what a label-map
// file records of the image it belongs to, so that it is never shown on, or written over by, another
// image. Stable across runs and machines; one pass over the memory, split over all cores.

#include "core/NdArray.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace core {

std::uint64_t pixelFingerprint(const NdArray& array);

// The same fingerprint, taken while a decoder fills a contiguous array front to back: each block is
// hashed as soon as its last byte is written, while it is still in the cache, on a thread beside the
// decoder's, so that the hashing overlaps the decode instead of following it.
class PixelFingerprinter {
public:
    explicit PixelFingerprinter(const NdArray& array);
    ~PixelFingerprinter();
    PixelFingerprinter(const PixelFingerprinter&) = delete;
    PixelFingerprinter& operator=(const PixelFingerprinter&) = delete;

    // The first `bytes` bytes of the array hold their final values.
    void filledTo(std::size_t bytes);
    // Whether every byte has been handed over; then value() is pixelFingerprint(array).
    bool complete() const;
    // Waits for the blocks still being hashed.
    std::uint64_t value();

private:
    struct Hashing;
    std::unique_ptr<Hashing> hashing_;
};

// A read that wants its image's fingerprint. While one is open on a thread, a decoder that
// fingerprints as it fills its array notes the value (noteDecoded); of() gives the noted value for
// that very array (same buffer, layout and contents as decoded), and computes it for any other.
class DecodeFingerprint {
public:
    DecodeFingerprint();
    ~DecodeFingerprint();
    DecodeFingerprint(const DecodeFingerprint&) = delete;
    DecodeFingerprint& operator=(const DecodeFingerprint&) = delete;

    std::uint64_t of(const NdArray& decoded) const;
    // The value a decoder noted for `decoded`, if it noted one for that very array.
    std::optional<std::uint64_t> noted(const NdArray& decoded) const;

    // For decoders: whether a read on this thread wants the fingerprint, noting it, and forgetting it
    // when the decoder changes the array after noting (in place).
    static bool wanted();
    static void noteDecoded(const NdArray& array, std::uint64_t value);
    static void forgetDecoded();

private:
    DecodeFingerprint* outer_;
    std::optional<NdArray> array_;   // holds the buffer, so that no other array can take its place
    std::uint64_t value_ = 0;
};

}  // namespace core
