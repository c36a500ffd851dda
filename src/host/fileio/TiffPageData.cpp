#include "host/fileio/TiffPageData.h"

#include "host/fileio/FileIOError.h"
#include "host/fileio/TiffDeflateBlocks.h"
#include "host/fileio/TiffTagDamage.h"

#include "core/PixelFingerprint.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace host::tiff {

namespace {

int matDepthOfSize(std::size_t bytes)
{
    switch (bytes) {
    case 1: return CV_8U;
    case 2: return CV_16U;
    case 4: return CV_32S;
    default: return CV_64F;
    }
}

// The bytes of a row of `pixels` pixels of `bitsPerPixel` bits (rows of packed samples end on a byte).
std::size_t rowBytesOf(std::uint64_t pixels, unsigned bitsPerPixel)
{
    return static_cast<std::size_t>((pixels * bitsPerPixel + 7) / 8);
}

// Copies `bits` bits from bit `from` of `src` to bit `to` of `dest` (the first bit of a byte is its highest).
void copyBits(const std::uint8_t* src, std::uint64_t from, std::uint8_t* dest, std::uint64_t to, std::uint64_t bits)
{
    for (std::uint64_t i = 0; i < bits; ++i) {
        const std::uint64_t s = from + i, d = to + i;
        const auto bit = static_cast<std::uint8_t>(0x80u >> (d % 8));
        if ((src[s / 8] >> (7 - s % 8)) & 1u) dest[d / 8] |= bit;
        else dest[d / 8] &= static_cast<std::uint8_t>(~bit);
    }
}

// Copies a decoded tile into its place in a plane (or the interleaved image) whose rows are
// `destRowBytes` long. The TIFF standard makes tile widths multiples of 16 pixels, so that every
// tile starts on a byte; packed samples in tiles of other widths (some writers make them, libtiff
// only warns) are placed bit by bit.
void copyTile(const std::uint8_t* tile, std::uint32_t x0, std::uint32_t y0, unsigned bitsPerPixel, std::size_t destRowBytes,
              std::uint8_t* dest, const PageInfo& p)
{
    const std::size_t tileRowBytes = rowBytesOf(p.tileWidth, bitsPerPixel);
    const std::uint32_t columns = std::min(p.tileWidth, p.width - x0);
    if ((std::uint64_t{x0} * bitsPerPixel) % 8 != 0 || (std::uint64_t{columns} * bitsPerPixel) % 8 != 0) {
        for (std::uint32_t r = 0; r < p.tileHeight && y0 + r < p.height; ++r)
            copyBits(tile + r * tileRowBytes, 0, dest + (y0 + r) * destRowBytes, std::uint64_t{x0} * bitsPerPixel,
                     std::uint64_t{columns} * bitsPerPixel);
        return;
    }
    const std::size_t offset = rowBytesOf(x0, bitsPerPixel);
    const std::size_t width = std::min(rowBytesOf(columns, bitsPerPixel), destRowBytes - offset);
    for (std::uint32_t r = 0; r < p.tileHeight && y0 + r < p.height; ++r)
        std::memcpy(dest + (y0 + r) * destRowBytes + offset, tile + r * tileRowBytes, width);
}

// Deflate strips without a predictor (our own label maps among them) are inflated by zlib straight
// into their rows, on all cores.
bool inflatesDirectly(TIFF* tif)
{
    std::uint16_t predictor = PREDICTOR_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    return predictor == PREDICTOR_NONE;
}

// Bits in the order other than libtiff's own are turned around by libtiff before it decodes them;
// such rare pages are left to it alone.
bool bitsInFileOrder(TIFF* tif)
{
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    return fillOrder == FILLORDER_MSB2LSB;
}

// `fingerprint`, when given, is fed each row of tiles as it is complete.
void decodeTiles(const TiffHandle& handle, const PageInfo& p, std::uint16_t plane, unsigned bitsPerPixel, std::uint8_t* dest,
                 core::PixelFingerprinter* fingerprint)
{
    TIFF* tif = handle.get();
    if (p.tileWidth == 0 || p.tileHeight == 0) handle.fail(QStringLiteral("a tiled TIFF page has no tile size"));
    const tmsize_t tileBytes = TIFFTileSize(tif);
    const std::uint64_t expected = std::uint64_t{p.tileHeight} * rowBytesOf(p.tileWidth, bitsPerPixel);
    if (tileBytes <= 0 || static_cast<std::uint64_t>(tileBytes) < expected || expected > (std::uint64_t{1} << 31))
        handle.fail(QStringLiteral("a tiled TIFF page has an invalid tile size"));
    if (isDeflate(p.compression) && bitsInFileOrder(tif)) {
        std::vector<DeflateBlock> blocks;
        for (std::uint32_t y = 0; y < p.height; y += p.tileHeight)
            for (std::uint32_t x = 0; x < p.width; x += p.tileWidth)
                blocks.push_back({TIFFComputeTile(tif, x, y, 0, plane), static_cast<std::size_t>(tileBytes), static_cast<std::size_t>(tileBytes)});
        checkRawBlocks(handle, true, std::move(blocks));
    }
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
    const std::size_t destRowBytes = rowBytesOf(p.width, bitsPerPixel);
    for (std::uint32_t y = 0; y < p.height; y += p.tileHeight) {
        for (std::uint32_t x = 0; x < p.width; x += p.tileWidth) {
            const ttile_t index = TIFFComputeTile(tif, x, y, 0, plane);
            if (TIFFReadEncodedTile(tif, index, tile.data(), tileBytes) < 0)
                handle.fail(QStringLiteral("the TIFF data of tile %1 is damaged or missing").arg(index));
            copyTile(tile.data(), x, y, bitsPerPixel, destRowBytes, dest, p);
        }
        if (fingerprint) fingerprint->filledTo(std::min<std::size_t>(std::size_t{y} + p.tileHeight, p.height) * destRowBytes);
    }
}

// `fingerprint`, when given, is fed each strip as libtiff decodes it (not the strips inflated on
// all cores, which leave it incomplete).
void decodeStrips(const TiffHandle& handle, const PageInfo& p, std::uint16_t plane, unsigned bitsPerPixel, std::uint8_t* dest,
                  core::PixelFingerprinter* fingerprint)
{
    TIFF* tif = handle.get();
    const std::size_t rowBytes = rowBytesOf(p.width, bitsPerPixel);
    const std::uint32_t stripsPerPlane = (p.height + p.rowsPerStrip - 1) / p.rowsPerStrip;
    const std::uint64_t needed = std::uint64_t{stripsPerPlane} * (p.planar == PLANARCONFIG_SEPARATE ? p.samples : 1u);
    if (TIFFNumberOfStrips(tif) < needed) handle.fail(QStringLiteral("a TIFF page has fewer strips than rows"));
    // More strips than the page's size needs: its size is damaged (a lowered ImageLength would read
    // a cut-off page), and libtiff passes over the strips beyond it in silence.
    if (const auto stored = storedCount(handle, TIFFTAG_STRIPOFFSETS); stored && *stored > needed)
        throw FileIOError(QStringLiteral("a TIFF page holds %1 strips, more than its %2 x %3 pixels need (%4): its size is damaged")
                              .arg(*stored).arg(p.width).arg(p.height).arg(needed));
    // Uncompressed strips hold exactly their rows (the last one may be filled to full rows; a few
    // bytes of padding are a writer's habit): other sizes mean a damaged width, height or row count,
    // which would read the bytes shifted.
    if (p.compression == COMPRESSION_NONE)
        for (std::uint32_t s = 0; s < needed; ++s) {
            const std::uint32_t y = (s % stripsPerPlane) * p.rowsPerStrip;
            const std::uint64_t rows = std::min(p.rowsPerStrip, p.height - y), count = TIFFGetStrileByteCount(tif, s);
            const bool exact = count >= rows * rowBytes && count < rows * rowBytes + 4;
            const bool filled = s % stripsPerPlane == stripsPerPlane - 1 && count >= std::uint64_t{p.rowsPerStrip} * rowBytes &&
                                count < std::uint64_t{p.rowsPerStrip} * rowBytes + 4;
            if (!exact && !filled)
                throw FileIOError(QStringLiteral("a TIFF page's strip %1 holds %2 bytes where its rows of %3 pixels need %4: "
                                                 "its size is damaged")
                                      .arg(s).arg(count).arg(p.width).arg(rows * rowBytes));
        }
    if (isDeflate(p.compression) && bitsInFileOrder(tif)) {
        std::vector<DeflateBlock> blocks;
        for (std::uint32_t s = 0; s < stripsPerPlane; ++s) {
            const std::uint32_t y = s * p.rowsPerStrip;
            const std::size_t bytes = std::min(p.rowsPerStrip, p.height - y) * rowBytes;
            blocks.push_back({s + plane * stripsPerPlane, bytes, bytes, dest + y * rowBytes});
        }
        if (inflatesDirectly(tif)) {
            inflateRawBlocks(handle, false, blocks);
            return;
        }
        // With a predictor, libtiff decodes the strips after the check. A writer may fill the last
        // strip to its full rows.
        for (DeflateBlock& block : blocks) block.bytes = p.rowsPerStrip * rowBytes;
        checkRawBlocks(handle, false, std::move(blocks));
    }
    for (std::uint32_t s = 0; s < stripsPerPlane; ++s) {
        const std::uint32_t y = s * p.rowsPerStrip;
        const std::uint32_t rows = std::min(p.rowsPerStrip, p.height - y);
        const auto want = static_cast<tmsize_t>(rows * rowBytes);
        const tmsize_t got = TIFFReadEncodedStrip(tif, s + plane * stripsPerPlane, dest + y * rowBytes, want);
        if (got < want) handle.fail(QStringLiteral("the TIFF data of strip %1 is damaged or cut short").arg(s));
        if (fingerprint) fingerprint->filledTo((std::size_t{y} + rows) * rowBytes);
    }
}

// Decodes one plane (separate planes) or all samples (contiguous) into `dest`, rows of
// rowBytesOf(width, bitsPerPixel) bytes.
void decodePlane(const TiffHandle& handle, const PageInfo& p, std::uint16_t plane, unsigned bitsPerPixel, std::uint8_t* dest,
                 core::PixelFingerprinter* fingerprint = nullptr)
{
    if (p.tiled) decodeTiles(handle, p, plane, bitsPerPixel, dest, fingerprint);
    else decodeStrips(handle, p, plane, bitsPerPixel, dest, fingerprint);
}

}  // namespace

PageInfo pageInfo(const TiffHandle& handle)
{
    TIFF* tif = handle.get();
    PageInfo p;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height))
        handle.fail(QStringLiteral("a TIFF page has no size"));
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric))
        p.photometric = p.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    p.tiled = TIFFIsTiled(tif);
    if (p.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &p.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &p.tileHeight);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
        p.rowsPerStrip = std::clamp<std::uint32_t>(p.rowsPerStrip, 1, std::max<std::uint32_t>(p.height, 1));
    }
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra) {
        p.alphaFourth = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
        // Extra samples beside no colour or grey sample: no image is made so, a damaged tag is.
        if (extraCount >= p.samples)
            handle.fail(QStringLiteral("a TIFF page has %1 extra samples of %2 samples per pixel").arg(extraCount).arg(p.samples));
    }
    if (p.width == 0 || p.height == 0) handle.fail(QStringLiteral("a TIFF page has no pixels"));
    if (p.samples == 0) handle.fail(QStringLiteral("a TIFF page has no samples per pixel"));
    return p;
}

std::optional<core::DType> directType(const PageInfo& p)
{
    using core::DType;
    if (p.format == SAMPLEFORMAT_IEEEFP) {
        if (p.bits == 32) return DType::Float32;
        if (p.bits == 64) return DType::Float64;
        return std::nullopt;
    }
    const bool isSigned = p.format == SAMPLEFORMAT_INT;
    if (p.format != SAMPLEFORMAT_UINT && !isSigned && p.format != SAMPLEFORMAT_VOID) return std::nullopt;
    switch (p.bits) {
    case 8: return isSigned ? DType::Int8 : DType::UInt8;
    case 16: return isSigned ? DType::Int16 : DType::UInt16;
    case 32: return isSigned ? DType::Int32 : DType::UInt32;
    case 64: return isSigned ? DType::Int64 : DType::UInt64;
    default: return std::nullopt;
    }
}

core::NdArray readSamples(const TiffHandle& handle, const PageInfo& p)
{
    const core::DType dtype = *directType(p);
    const std::size_t sampleBytes = core::dtypeSize(dtype);
    core::NdArray::Shape shape{p.height, p.width};
    if (p.samples > 1) shape.push_back(p.samples);
    // Every strip or tile is decoded into its place, or the read fails: no byte is left as it was.
    core::NdArray out = core::NdArray::forOverwrite(dtype, shape);
    auto* dest = static_cast<std::uint8_t*>(out.data());
    if (p.planar == PLANARCONFIG_SEPARATE && p.samples > 1) {
        std::vector<cv::Mat> planes;
        for (std::uint16_t s = 0; s < p.samples; ++s) {
            planes.emplace_back(static_cast<int>(p.height), static_cast<int>(p.width), matDepthOfSize(sampleBytes));
            decodePlane(handle, p, s, p.bits, planes.back().ptr());
        }
        cv::Mat interleaved(static_cast<int>(p.height), static_cast<int>(p.width),
                            CV_MAKETYPE(matDepthOfSize(sampleBytes), std::min<int>(p.samples, CV_CN_MAX)), dest);
        cv::merge(planes, interleaved);
    } else {
        // A read that records its image's fingerprint has it taken strip by strip, while each is in cache.
        std::optional<core::PixelFingerprinter> fingerprint;
        if (core::DecodeFingerprint::wanted()) fingerprint.emplace(out);
        decodePlane(handle, p, 0, static_cast<unsigned>(p.bits) * p.samples, dest, fingerprint ? &*fingerprint : nullptr);
        if (fingerprint && fingerprint->complete()) core::DecodeFingerprint::noteDecoded(out, fingerprint->value());
    }
    return out;
}

bool isPacked(const PageInfo& p)
{
    const bool storedAsIs = p.photometric == PHOTOMETRIC_MINISBLACK || p.photometric == PHOTOMETRIC_MINISWHITE ||
                            p.photometric == PHOTOMETRIC_PALETTE;
    return p.samples == 1 && (p.bits == 1 || p.bits == 2 || p.bits == 4) && storedAsIs &&
           (p.format == SAMPLEFORMAT_UINT || p.format == SAMPLEFORMAT_VOID) && p.compression != COMPRESSION_JPEG &&
           p.compression != COMPRESSION_OJPEG;
}

core::NdArray readPackedSamples(const TiffHandle& handle, const PageInfo& p)
{
    const std::size_t rowBytes = rowBytesOf(p.width, p.bits);
    std::vector<std::uint8_t> packed(rowBytes * p.height);
    decodePlane(handle, p, 0, p.bits, packed.data());
    core::NdArray out = core::NdArray::forOverwrite(core::DType::UInt8, {p.height, p.width});
    const unsigned bits = p.bits, mask = (1u << bits) - 1;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const std::uint8_t* row = packed.data() + y * rowBytes;
        auto* values = out.ptr<std::uint8_t>() + std::size_t{y} * p.width;
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::size_t bit = std::size_t{x} * bits;
            values[x] = static_cast<std::uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    }
    return out;
}

}  // namespace host::tiff
