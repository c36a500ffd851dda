/*
 * Decodes TIFF pages into arrays, either as a picture (first page, palette turned into colours) or
 * as label maps (each full-size page, stored values kept). For each page the tags are gathered
 * first, then the claimed size is checked against the file, and only then are pixels allocated and
 * decoded. Plain integer and float samples are read at their own type; the rest goes through
 * libtiff's 8-bit RGBA conversion. The helpers work on whichever page the handle currently has
 * selected, and the byte total of the pages read so far is passed along by reference.
 */
#include "host/TiffReader.h"

#include "host/FileIODeflate.h"
#include "host/FileIOError.h"
#include "host/FileIOLimits.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

namespace host::tiff {

namespace {

// Every page is checked against what its file can hold: no compression we read inflates a byte
// to more than this many (deflate about 1032, LZW about 1400, PackBits 64). Other codecs (JPEG,
// ZSTD, LZMA, ...) get a generous allowance: a zstd block of one value packs 128 KiB into 4 bytes.
std::uint64_t maxExpansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1100;
    case COMPRESSION_LZW: return 1500;
    // 65536 is twice what the zstd example comes to: 128 KiB from 4 bytes is a factor of 32768.
    default: return 1u << 16;
    }
}
// Bounds the page loop of readLabelMapPages. Skipped reduced-size pages count too, because the
// counter goes up before the skip.
constexpr int kMaxPages = 1 << 16;
// The tags a label-map file is read by. libtiff only warns when it has to drop one of them or to
// guess it (a file cut short in its directory), and then the file is refused rather than read
// without it. Warnings about what libtiff mends without loss (a missing final NUL) are no reason.
constexpr const char* kReliedOnTags[] = {"ImageDescription", "StripOffsets", "StripByteCounts", "RowsPerStrip",
                                         "TileOffsets",      "TileByteCounts", "ColorMap",      "ImageWidth",
                                         "ImageLength",      "BitsPerSample", "SamplesPerPixel", "Compression",
                                         "PhotometricInterpretation", "PlanarConfiguration", "SampleFormat"};
// A warning counts only if it holds a word of this list and a tag of the list above. Both are
// matched, case included, against libtiff's own message text, so the words have to follow the
// library's wording.
constexpr const char* kDroppedOrGuessed[] = {"ignored", "ignoring", "trimmed", "missing", "calculating"};

// Works on the warnings the handle has gathered, so it has to run after the page was read.
// "StripByteCounts" together with "ignored" in one warning stops the read; the same tag without
// any of the second list's words passes.
void refuseDroppedTags(const TiffHandle& handle, int page)
{
    auto mentionsAny = [](const QString& text, const auto& words) {
        return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return text.contains(QLatin1String(w)); });
    };
    for (const QString& warning : handle.warnings())
        if (mentionsAny(warning, kReliedOnTags) && mentionsAny(warning, kDroppedOrGuessed))
            throw FileIOError(QStringLiteral("the TIFF file is damaged or cut short in page %1: %2").arg(page).arg(warning));
}

// What the rest of the code needs to know of one page. The initial values matter, because
// TIFFGetField leaves its output untouched when a tag is absent.
struct PageInfo {
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
    bool tiled = false;
    // Tile sizes stay 0 on a striped page, and rowsPerStrip stays 0 on a tiled one, so look at
    // `tiled` before using either.
    std::uint32_t tileWidth = 0, tileHeight = 0, rowsPerStrip = 0;
    bool alphaFourth = false;  // the 4th sample of an RGB page is alpha
};

// Collects the tags of the selected page. On return width, height and samples are not zero and a
// striped page has at least one row per strip, which the divisions and loops further down rely on.
// As everywhere here, the code after handle.fail counts on it not returning.
PageInfo pageInfo(const TiffHandle& handle)
{
    TIFF* tif = handle.get();
    PageInfo p;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height))
        handle.fail(QStringLiteral("a TIFF page has no size"));
    // The Defaulted calls fill in the TIFF standard's default for an absent tag, for example 1 bit
    // and 1 sample.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
    // Photometric has no default in libtiff, so an absent tag is guessed from the sample count:
    // three or more samples are taken as RGB, fewer as grey.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric))
        p.photometric = p.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    p.tiled = TIFFIsTiled(tif);
    if (p.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &p.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &p.tileHeight);
    } else {
        // The default for an absent tag is 4294967295, meaning one strip for the whole page. With
        // a height of 100 the clamp makes it 100, so the sums over rows stay small. The lower
        // bound 1 prevents a division by zero, and the inner max keeps the clamp's bounds in order
        // for a height of 0, which is refused only further down.
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
        p.rowsPerStrip = std::clamp<std::uint32_t>(p.rowsPerStrip, 1, std::max<std::uint32_t>(p.height, 1));
    }
    // The array behind `extra` belongs to libtiff and must not be freed. Only its first entry is
    // looked at, which on an RGB page describes sample 4.
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra)
        p.alphaFourth = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
    if (p.width == 0 || p.height == 0) handle.fail(QStringLiteral("a TIFF page has no pixels"));
    if (p.samples == 0) handle.fail(QStringLiteral("a TIFF page has no samples per pixel"));
    return p;
}

std::uint64_t pageBytes(const PageInfo& p, unsigned bytesPerSample)
{
    // The first factor is made 64 bits wide so that the whole product is computed that way: 100000
    // x 50000 pixels are already more than 32 bits can count.
    return std::uint64_t{p.width} * p.height * p.samples * bytesPerSample;
}

// Refuses a page that its file cannot hold, before anything is allocated for it: the pages read so
// far and this one must fit in what the file's size allows with this page's codec.
void checkPlausible(const TiffHandle& handle, const PageInfo& p, std::uint64_t bytes, std::uint64_t& allocated)
{
    // The file size sets the limit and the codec scales it, so the same page size can pass as
    // deflate and fail as uncompressed.
    const std::uint64_t limit = limits::decodedBudget(handle.sourceSize(), maxExpansion(p.compression));
    if (bytes > limit || allocated + bytes > limit)
        throw FileIOError(QStringLiteral("a TIFF page claims %1 x %2 pixels with %3 samples, more than the file can hold")
                              .arg(p.width).arg(p.height).arg(p.samples));
    // Counted only once the page has passed. The total is never lowered, so it covers all pages of
    // one call to the reader.
    allocated += bytes;
}

// The array type that holds the samples unchanged, or nothing, which sends the page to the RGBA
// reader. That happens for 1, 4 or 12 bits and for 16-bit floats. Untyped (VOID) samples are
// treated as unsigned.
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

// Decides between the two decoding paths of readPage. True also guarantees that directType has a
// value, which readDirect dereferences without asking again.
bool readsDirectly(const PageInfo& p)
{
    if (!directType(p)) return false;
    // JPEG and YCbCr data come out right only through the RGBA reader (colour conversion, subsampling).
    if (p.compression == COMPRESSION_JPEG || p.compression == COMPRESSION_OJPEG) return false;
    switch (p.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_RGB: return true;
    // Palettes of 1, 2 or 4 bits have already left at the directType test. What remains has to be
    // a single index per pixel, of a width that readColormap accepts.
    case PHOTOMETRIC_PALETTE: return p.samples == 1 && (p.bits == 8 || p.bits == 16) && p.format != SAMPLEFORMAT_IEEEFP;
    default: return false;
    }
}

// Picks a type by width alone, because the matrices only move samples and never compute with them.
// A Float32 sample travels as CV_32S and an Int64 one as CV_64F with their bits unchanged.
int matDepthOfSize(std::size_t bytes)
{
    switch (bytes) {
    case 1: return CV_8U;
    case 2: return CV_16U;
    case 4: return CV_32S;
    default: return CV_64F;
    }
}

// Copies decoded rectangles into a plane (or the interleaved image) of H x W x samplesInBuffer.
void copyBlock(const std::uint8_t* block, std::size_t blockRowBytes, std::uint32_t rows, std::uint32_t x0,
               std::uint32_t y0, std::size_t pixelBytes, std::uint32_t blockWidth, std::uint8_t* dest,
               const PageInfo& p)
{
    // Tiles at the right and bottom edges are padded to full size, and the padding must not reach
    // the image. On a page 1000 wide, a 256-wide tile at x0 = 768 gives min(256, 232) = 232
    // pixels. x0 must be less than the page width, or the unsigned subtraction wraps.
    const std::uint32_t width = std::min(blockWidth, p.width - x0);
    const std::size_t destRowBytes = std::size_t{p.width} * pixelBytes;
    for (std::uint32_t r = 0; r < rows && y0 + r < p.height; ++r)
        std::memcpy(dest + (y0 + r) * destRowBytes + std::size_t{x0} * pixelBytes, block + r * blockRowBytes,
                    std::size_t{width} * pixelBytes);
}

// Deflate strips without a predictor (our own label maps among them) are read raw, one after
// another, and inflated on all cores, each to exactly its rows with its checksum checked (libtiff
// stops inflating when the strip is full and never sees the checksum). False when the page is of
// another kind or its strips are not laid out plainly; the caller then lets libtiff decode it.
bool inflateStripsInParallel(const TiffHandle& handle, const PageInfo& p, std::uint16_t plane,
                             std::uint32_t stripsPerPlane, std::size_t rowBytes, std::uint8_t* dest)
{
    // Every "return false" comes before the first write to `dest`, so the caller can start afresh
    // with libtiff. Once raw data is being read, damage is reported as an error instead.
    TIFF* tif = handle.get();
    if (p.compression != COMPRESSION_ADOBE_DEFLATE && p.compression != COMPRESSION_DEFLATE) return false;
    // The predictor tag exists only for these codecs: ask for it only now.
    std::uint16_t predictor = PREDICTOR_NONE, fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    // Raw strips skip what libtiff does around inflating. With a predictor the inflated bytes
    // would still be differences, and with the other fill order the bits of each byte would be
    // reversed.
    if (predictor != PREDICTOR_NONE || fillOrder != FILLORDER_MSB2LSB) return false;
    std::uint64_t total = 0;
    for (std::uint32_t s = 0; s < stripsPerPlane; ++s) {
        // Strips of separate planes are numbered plane after plane: with 4 strips per plane, strip
        // 1 of plane 2 is number 1 + 2 * 4 = 9.
        const std::uint64_t count = TIFFGetStrileByteCount(tif, s + plane * stripsPerPlane);
        total += count;
        // The byte counts come from the file, so they are added up before buffers are sized by
        // them. An empty strip, or a sum larger than the file, leaves the page to libtiff.
        if (count == 0 || total > handle.sourceSize()) return false;
    }
    // Owns the compressed bytes. `streams` only points into these buffers, so they must live until
    // inflateBlocks has returned.
    std::vector<std::vector<std::uint8_t>> raw(stripsPerPlane);
    std::vector<std::span<const std::uint8_t>> streams;
    std::vector<std::span<std::uint8_t>> destinations;
    for (std::uint32_t s = 0; s < stripsPerPlane; ++s) {
        const std::uint32_t strip = s + plane * stripsPerPlane;
        raw[s].resize(static_cast<std::size_t>(TIFFGetStrileByteCount(tif, strip)));
        const tmsize_t got = TIFFReadRawStrip(tif, strip, raw[s].data(), static_cast<tmsize_t>(raw[s].size()));
        if (got != static_cast<tmsize_t>(raw[s].size()))
            handle.fail(QStringLiteral("the TIFF data of strip %1 is damaged or cut short").arg(s));
        const std::uint32_t y = s * p.rowsPerStrip;
        const std::uint32_t rows = std::min(p.rowsPerStrip, p.height - y);
        streams.emplace_back(raw[s]);
        // Each strip gets its own stretch of `dest`, and no two overlap, so the strips can be
        // inflated at the same time and in any order.
        destinations.emplace_back(dest + y * rowBytes, rows * rowBytes);
    }
    deflate::inflateBlocks(streams, destinations, "TIFF strip data");
    return true;
}

// Decodes one plane (separate planes) or all samples (contiguous) into `dest`.
void decodeInto(const TiffHandle& handle, const PageInfo& p, std::uint16_t plane, std::size_t pixelBytes,
                std::uint8_t* dest)
{
    // `pixelBytes` is the size of one sample when planes are separate and of a whole pixel when
    // samples are contiguous. `dest` must have room for width x height x pixelBytes.
    TIFF* tif = handle.get();
    if (p.tiled) {
        if (p.tileWidth == 0 || p.tileHeight == 0) handle.fail(QStringLiteral("a tiled TIFF page has no tile size"));
        const tmsize_t tileBytes = TIFFTileSize(tif);
        const std::uint64_t expected = std::uint64_t{p.tileWidth} * p.tileHeight * pixelBytes;
        // A tile buffer smaller than expected would make copyBlock read past its end.
        // checkPlausible counts the page's pixels and not the tile's, so the expected tile size
        // has its own cap of 2 GiB.
        if (tileBytes <= 0 || static_cast<std::uint64_t>(tileBytes) < expected || expected > (std::uint64_t{1} << 31))
            handle.fail(QStringLiteral("a tiled TIFF page has an invalid tile size"));
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
        for (std::uint32_t y = 0; y < p.height; y += p.tileHeight)
            for (std::uint32_t x = 0; x < p.width; x += p.tileWidth) {
                // One buffer serves all tiles, so each tile is copied out before the next is read.
                const ttile_t index = TIFFComputeTile(tif, x, y, 0, plane);
                if (TIFFReadEncodedTile(tif, index, tile.data(), tileBytes) < 0)
                    handle.fail(QStringLiteral("the TIFF data of tile %1 is damaged or missing").arg(index));
                copyBlock(tile.data(), std::size_t{p.tileWidth} * pixelBytes, p.tileHeight, x, y, pixelBytes,
                          p.tileWidth, dest, p);
            }
        return;
    }
    const std::size_t rowBytes = std::size_t{p.width} * pixelBytes;
    // Rounds up so that a short last strip counts: 100 rows at 32 per strip give 131 / 32 = 4
    // strips, the last one starting at row 96 with 4 rows.
    const std::uint32_t stripsPerPlane = (p.height + p.rowsPerStrip - 1) / p.rowsPerStrip;
    // Keeps the strip numbers used below inside the page's strip table. Three separate planes of 4
    // strips each need 12.
    if (TIFFNumberOfStrips(tif) < stripsPerPlane * (p.planar == PLANARCONFIG_SEPARATE ? p.samples : 1u))
        handle.fail(QStringLiteral("a TIFF page has fewer strips than rows"));
    if (inflateStripsInParallel(handle, p, plane, stripsPerPlane, rowBytes, dest)) return;
    for (std::uint32_t s = 0; s < stripsPerPlane; ++s) {
        const std::uint32_t y = s * p.rowsPerStrip;
        const std::uint32_t rows = std::min(p.rowsPerStrip, p.height - y);
        const auto want = static_cast<tmsize_t>(rows * rowBytes);
        // Decodes straight into place. `want` keeps libtiff from writing beyond the strip's rows,
        // and fewer bytes than that mean the rows would be left partly unfilled.
        const tmsize_t got = TIFFReadEncodedStrip(tif, s + plane * stripsPerPlane, dest + y * rowBytes, want);
        if (got < want) handle.fail(QStringLiteral("the TIFF data of strip %1 is damaged or cut short").arg(s));
    }
}

// Call only when readsDirectly is true and after the size and channel checks of readPage. The
// result is H x W for one sample and H x W x samples otherwise, at the file's own type.
core::NdArray readDirect(const TiffHandle& handle, const PageInfo& p)
{
    const core::DType dtype = *directType(p);
    const std::size_t sampleBytes = core::dtypeSize(dtype);
    core::NdArray::Shape shape{p.height, p.width};
    if (p.samples > 1) shape.push_back(p.samples);
    core::NdArray out(dtype, shape);
    auto* dest = static_cast<std::uint8_t*>(out.data());
    // Separate planes are decoded one by one into matrices of their own and then interleaved, so
    // the page is in memory twice for a while. A single-sample page needs no merging, whatever its
    // planar tag says.
    if (p.planar == PLANARCONFIG_SEPARATE && p.samples > 1) {
        std::vector<cv::Mat> planes;
        for (std::uint16_t s = 0; s < p.samples; ++s) {
            planes.emplace_back(static_cast<int>(p.height), static_cast<int>(p.width), matDepthOfSize(sampleBytes));
            decodeInto(handle, p, s, sampleBytes, planes.back().ptr());
        }
        // Wraps the memory of `out`. Size and type have to match what merge produces, or merge
        // would allocate a new matrix and `out` would stay unfilled.
        cv::Mat interleaved(static_cast<int>(p.height), static_cast<int>(p.width),
                            CV_MAKETYPE(matDepthOfSize(sampleBytes), std::min<int>(p.samples, CV_CN_MAX)), dest);
        cv::merge(planes, interleaved);
    } else {
        decodeInto(handle, p, 0, sampleBytes * p.samples, dest);
    }
    return out;
}

// libtiff's general reader: 8-bit RGBA, oriented top-left.
core::NdArray readThroughRgba(const TiffHandle& handle, const PageInfo& p)
{
    // libtiff writes here why it cannot convert the page, and the text goes into the error
    // message.
    char message[1024] = {};
    if (!TIFFRGBAImageOK(handle.get(), message))
        throw FileIOError(QStringLiteral("this kind of TIFF page cannot be read (%1)").arg(QString::fromUtf8(message)));
    core::NdArray rgba(core::DType::UInt8, {p.height, p.width, 4});
    // libtiff packs each pixel into 32 bits with red lowest, which on a little-endian machine
    // gives the bytes R, G, B, A, just as the four channels need them. The final 1 makes the call
    // fail at the first decoding error instead of returning a partly filled picture.
    if (!TIFFReadRGBAImageOriented(handle.get(), p.width, p.height, rgba.ptr<std::uint32_t>(), ORIENTATION_TOPLEFT, 1))
        handle.fail(QStringLiteral("the TIFF image data is damaged or cut short"));
    return rgba;
}

// The first `keep` channels of a contiguous H x W x C array (keep = 1 gives H x W), any type.
core::NdArray firstChannels(const core::NdArray& image, int keep)
{
    // Nothing to cut off, so the array is returned as it is. Otherwise `keep` must be less than
    // the channel count, because the loop below copies that many items from each pixel.
    if (image.ndim() == 2 || image.dim(2) == keep) return image;
    core::NdArray::Shape shape{image.dim(0), image.dim(1)};
    if (keep > 1) shape.push_back(keep);
    core::NdArray out(image.dtype(), shape);
    const std::size_t item = core::dtypeSize(image.dtype());
    // Bytes per pixel before and after: going from 4 to 3 channels of UInt16, each step reads at
    // intervals of 8 bytes and copies 6.
    const std::size_t from = item * static_cast<std::size_t>(image.dim(2)), to = item * static_cast<std::size_t>(keep);
    const auto* src = static_cast<const std::uint8_t*>(image.data());
    auto* dst = static_cast<std::uint8_t*>(out.data());
    for (std::int64_t i = 0, n = image.dim(0) * image.dim(1); i < n; ++i) std::memcpy(dst + i * to, src + i * from, to);
    return out;
}

// Grey pages give H x W (an alpha or extra sample is dropped), RGB pages 3 channels, RGB with
// alpha 4.
int imageChannels(const PageInfo& p, bool grey)
{
    // The fourth sample is kept only if the file declares it as alpha. Four RGB samples without
    // that declaration give 3 channels.
    if (grey || p.samples < 3) return 1;
    return p.samples >= 4 && p.alphaFourth ? 4 : 3;
}

// Reads the colour map of the selected page. It has 2 to the power of `bits` entries per colour,
// 256 for 8 bits, hence the limit on `bits` before the shift. The three arrays remain libtiff's,
// so their values are copied into rows.
std::optional<core::LabelColorTable> readColormap(TIFF* tif, std::uint16_t bits)
{
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (bits > 16 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return std::nullopt;
    const std::size_t entries = std::size_t{1} << bits;
    std::vector<core::LabelColorTable::Row> rows;
    rows.reserve(entries);
    // Scales 16 bits to 8 with rounding, as 257 * 255 = 65535. So 65535 gives 255, while 128 gives
    // 0 and 129 gives 1.
    auto to8 = [](std::uint16_t v) { return (v + 128) / 257; };
    for (std::size_t i = 0; i < entries; ++i) rows.push_back({to8(r[i]), to8(g[i]), to8(b[i])});
    return core::LabelColorTable(std::move(rows));
}

core::NdArray paletteToColours(const core::NdArray& indices, const core::LabelColorTable& table)
{
    // A table with nothing but greys gives a single-channel H x W image. One coloured entry is
    // enough for three channels, even if no pixel uses it.
    bool grey = true;
    for (const auto& row : table.rows()) grey = grey && row[0] == row[1] && row[1] == row[2];
    const std::int64_t count = indices.size();
    const int channels = grey ? 1 : 3;
    core::NdArray::Shape shape{indices.dim(0), indices.dim(1)};
    if (!grey) shape.push_back(3);
    core::NdArray out(core::DType::UInt8, shape);
    auto* dst = out.ptr<std::uint8_t>();
    const bool wide = indices.dtype() == core::DType::UInt16;
    for (std::int64_t i = 0; i < count; ++i) {
        const int index = wide ? indices.ptr<std::uint16_t>()[i] : indices.ptr<std::uint8_t>()[i];
        // An index past the end of the table takes the last colour: with 256 rows, index 300 reads
        // row 255.
        const auto& row = table.row(std::min(index, table.rowCount() - 1));
        for (int c = 0; c < channels; ++c) dst[i * channels + c] = static_cast<std::uint8_t>(row[static_cast<std::size_t>(c)]);
    }
    return out;
}

// Turns a white-is-zero page into the usual black-is-zero one by flipping all bits: 0 becomes 255
// and 10 becomes 245. It works in place, on the array viewed as one long row. Other types are left
// as they are.
void invertUnsigned(core::NdArray& image)
{
    if (image.dtype() == core::DType::UInt8) {
        cv::Mat m(1, static_cast<int>(image.size()), CV_8U, image.data());
        cv::bitwise_not(m, m);
    } else if (image.dtype() == core::DType::UInt16) {
        cv::Mat m(1, static_cast<int>(image.size()), CV_16U, image.data());
        cv::bitwise_not(m, m);
    }
}

// Decodes the selected page without moving the handle. `palette` governs more than palettes: with
// Indices, white-is-zero values also stay as stored on the direct path and a 1-bit grey page
// becomes labels 0 and 1.
core::NdArray readPage(const TiffHandle& handle, PaletteAs palette, std::uint64_t& allocated)
{
    const PageInfo p = pageInfo(handle);
    const bool grey = p.photometric == PHOTOMETRIC_MINISBLACK || p.photometric == PHOTOMETRIC_MINISWHITE;
    if (readsDirectly(p)) {
        checkPlausible(handle, p, pageBytes(p, p.bits / 8), allocated);
        // Must come before readDirect, which may build a matrix with one channel per sample.
        if (p.samples > CV_CN_MAX) throw FileIOError(QStringLiteral("a TIFF page has %1 samples per pixel").arg(p.samples));
        core::NdArray page = readDirect(handle, p);
        if (p.photometric == PHOTOMETRIC_PALETTE) {
            if (palette == PaletteAs::Indices) return page;
            const auto table = readColormap(handle.get(), p.bits);
            if (!table) handle.fail(QStringLiteral("a palette TIFF page has no colour map"));
            return paletteToColours(page, *table);
        }
        page = firstChannels(page, imageChannels(p, grey));
        // Only pictures are inverted. For a label map the stored numbers are the labels.
        if (p.photometric == PHOTOMETRIC_MINISWHITE && palette == PaletteAs::Colours) invertUnsigned(page);
        return page;
    }
    // The RGBA reader allocates 4 bytes per pixel whatever the source holds.
    PageInfo rgbaInfo = p;
    rgbaInfo.samples = 4;
    checkPlausible(handle, rgbaInfo, pageBytes(rgbaInfo, 1), allocated);
    core::NdArray rgba = readThroughRgba(handle, p);
    if (grey && palette == PaletteAs::Indices && p.bits == 1) {
        // A bilevel mask as labels 0 and 1 (black is 0 whatever the photometric says).
        core::NdArray labels = rgba.channel(0).contiguous();
        cv::Mat m = labels.asMat();
        cv::threshold(m, m, 127, 1, cv::THRESH_BINARY);
        return labels;
    }
    // Red, green and blue are equal on a grey page, so the first channel holds everything.
    if (grey) return firstChannels(rgba, 1);
    return firstChannels(rgba, p.alphaFourth ? 4 : 3);
}

}  // namespace

bool hasMagic(const QByteArray& b)
{
    // Byte order mark, then the number 42 for classic TIFF or 43 for BigTIFF in that order: I I 42
    // 0 or M M 0 42.
    if (b.size() < 4) return false;
    const bool little = b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0;
    const bool big = b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43);
    return little || big;
}

// Reads the first page only; any further pages are ignored.
core::NdArray readImage(QIODevice& device, const QString& name)
{
    TiffHandle handle = TiffHandle::openForReading(device, name);
    if (!TIFFSetDirectory(handle.get(), 0)) handle.fail(QStringLiteral("the TIFF file has no readable page"));
    std::uint64_t allocated = 0;
    return readPage(handle, PaletteAs::Colours, allocated);
}

// Returns all full-size pages in file order, with the description and colour map of the first
// page. Any damaged page fails the whole call.
LabelMapPages readLabelMapPages(QIODevice& device, const QString& name)
{
    TiffHandle handle = TiffHandle::openForReading(device, name);
    TIFF* tif = handle.get();
    LabelMapPages out;
    std::uint64_t allocated = 0;
    int index = 0;
    // TIFFReadDirectory returns 0 both after the last page and on a broken link, so the end of the
    // loop alone does not tell success; the handle's last error is checked for that afterwards.
    do {
        if (++index > kMaxPages) throw FileIOError(QStringLiteral("the TIFF file has more than %1 pages").arg(kMaxPages));
        std::uint32_t subfile = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfile);
        // In a do-while loop `continue` goes to the condition, so the handle still moves on to the
        // next page. The first page is read even if it is marked as reduced.
        if (index > 1 && (subfile & FILETYPE_REDUCEDIMAGE)) continue;
        if (index == 1) {
            char* text = nullptr;
            // The text belongs to libtiff and is gone once another page is selected, so it is
            // copied here.
            if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text) out.description = QString::fromUtf8(text);
            std::uint16_t photometric = 0, bits = 8;
            TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
            if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_PALETTE)
                out.colormap = readColormap(tif, bits);
        }
        out.pages.push_back(readPage(handle, PaletteAs::Indices, allocated));
        refuseDroppedTags(handle, index);
    } while (TIFFReadDirectory(tif));
    // A damaged link to a further page: all or nothing, so that a later save cannot drop maps unseen.
    if (!handle.lastError().isEmpty())
        handle.fail(QStringLiteral("the TIFF file is damaged after page %1").arg(out.pages.size()));
    return out;
}

}  // namespace host::tiff
