#include "host/fileio/TiffReader.h"

#include "host/fileio/FileIOError.h"
#include "host/fileio/FileIOLimits.h"
#include "host/fileio/TiffPageData.h"
#include "host/fileio/TiffTagDamage.h"

#include "core/PixelFingerprint.h"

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
    default: return 1u << 16;
    }
}
std::uint64_t pageBytes(const PageInfo& p, unsigned bytesPerSample)
{
    return std::uint64_t{p.width} * p.height * p.samples * bytesPerSample;
}

// What the pages read so far decode to, and the least of the file they need for it: each page's
// bytes over the most that one byte of its codec stands for.
struct Budget {
    std::uint64_t decoded = 0;
    std::uint64_t drawn = 0;
};

// Refuses a page that its file cannot hold, before anything is allocated for it: together with the
// pages read so far, it must need no more of the file than the file holds (pages of different codecs
// each draw on the file by their own codec's ratio).
void checkPlausible(const TiffHandle& handle, const PageInfo& p, std::uint64_t bytes, Budget& budget)
{
    const std::uint64_t expansion = maxExpansion(p.compression);
    const Budget next{budget.decoded + bytes, budget.drawn + (bytes + expansion - 1) / expansion};
    if (bytes > limits::kMaxDecodedBytes || next.decoded > limits::kMaxDecodedBytes ||
        (next.decoded > limits::kSlackBytes && next.drawn > handle.sourceSize()))
        throw FileIOError(QStringLiteral("a TIFF page claims %1 x %2 pixels with %3 samples, more than the file can hold")
                              .arg(p.width).arg(p.height).arg(p.samples));
    budget = next;
}

bool readsDirectly(const PageInfo& p)
{
    if (!directType(p)) return false;
    // JPEG and YCbCr data come out right only through the RGBA reader (colour conversion, subsampling).
    if (p.compression == COMPRESSION_JPEG || p.compression == COMPRESSION_OJPEG) return false;
    switch (p.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_RGB: return true;
    case PHOTOMETRIC_PALETTE: return p.samples == 1 && (p.bits == 8 || p.bits == 16) && p.format != SAMPLEFORMAT_IEEEFP;
    default: return false;
    }
}

// libtiff's general reader: 8-bit RGBA, oriented top-left.
core::NdArray readThroughRgba(const TiffHandle& handle, const PageInfo& p)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(handle.get(), message))
        throw FileIOError(QStringLiteral("this kind of TIFF page cannot be read (%1)").arg(QString::fromUtf8(message)));
    core::NdArray rgba(core::DType::UInt8, {p.height, p.width, 4});
    if (!TIFFReadRGBAImageOriented(handle.get(), p.width, p.height, rgba.ptr<std::uint32_t>(), ORIENTATION_TOPLEFT, 1))
        handle.fail(QStringLiteral("the TIFF image data is damaged or cut short"));
    return rgba;
}

// The first `keep` channels of a contiguous H x W x C array (keep = 1 gives H x W), any type.
core::NdArray firstChannels(const core::NdArray& image, int keep)
{
    if (image.ndim() == 2 || image.dim(2) == keep) return image;
    core::NdArray::Shape shape{image.dim(0), image.dim(1)};
    if (keep > 1) shape.push_back(keep);
    core::NdArray out = core::NdArray::forOverwrite(image.dtype(), shape);
    const std::size_t item = core::dtypeSize(image.dtype());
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
    if (grey || p.samples < 3) return 1;
    return p.samples >= 4 && p.alphaFourth ? 4 : 3;
}

std::optional<core::LabelColorTable> readColormap(TIFF* tif, std::uint16_t bits)
{
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (bits > 16 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return std::nullopt;
    const std::size_t entries = std::size_t{1} << bits;
    std::vector<core::LabelColorTable::Row> rows;
    rows.reserve(entries);
    auto to8 = [](std::uint16_t v) { return (v + 128) / 257; };
    for (std::size_t i = 0; i < entries; ++i) rows.push_back({to8(r[i]), to8(g[i]), to8(b[i])});
    return core::LabelColorTable(std::move(rows));
}

core::NdArray paletteToColours(const core::NdArray& indices, const core::LabelColorTable& table)
{
    bool grey = true;
    for (const auto& row : table.rows()) grey = grey && row[0] == row[1] && row[1] == row[2];
    const std::int64_t count = indices.size();
    const int channels = grey ? 1 : 3;
    core::NdArray::Shape shape{indices.dim(0), indices.dim(1)};
    if (!grey) shape.push_back(3);
    core::NdArray out = core::NdArray::forOverwrite(core::DType::UInt8, shape);
    auto* dst = out.ptr<std::uint8_t>();
    const bool wide = indices.dtype() == core::DType::UInt16;
    for (std::int64_t i = 0; i < count; ++i) {
        const int index = wide ? indices.ptr<std::uint16_t>()[i] : indices.ptr<std::uint8_t>()[i];
        const auto& row = table.row(std::min(index, table.rowCount() - 1));
        for (int c = 0; c < channels; ++c) dst[i * channels + c] = static_cast<std::uint8_t>(row[static_cast<std::size_t>(c)]);
    }
    return out;
}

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

core::NdArray readPage(const TiffHandle& handle, PaletteAs palette, Budget& budget)
{
    const PageInfo p = pageInfo(handle);
    const bool grey = p.photometric == PHOTOMETRIC_MINISBLACK || p.photometric == PHOTOMETRIC_MINISWHITE;
    // Complex samples (or a damaged format tag): libtiff's general reader would make some colour of them.
    if (p.format != SAMPLEFORMAT_UINT && p.format != SAMPLEFORMAT_INT && p.format != SAMPLEFORMAT_VOID && p.format != SAMPLEFORMAT_IEEEFP)
        throw FileIOError(QStringLiteral("a TIFF page has samples of format %1, which this program does not read").arg(p.format));
    if (palette == PaletteAs::Indices && isPacked(p)) {
        // A mask of 1 bit (or a palette of 2 or 4) as its stored values, as the program that wrote it reads it back.
        checkPlausible(handle, p, pageBytes(p, 1), budget);
        return readPackedSamples(handle, p);
    }
    if (readsDirectly(p)) {
        checkPlausible(handle, p, pageBytes(p, p.bits / 8), budget);
        if (p.samples > CV_CN_MAX) throw FileIOError(QStringLiteral("a TIFF page has %1 samples per pixel").arg(p.samples));
        core::NdArray page = readSamples(handle, p);
        if (p.photometric == PHOTOMETRIC_PALETTE) {
            if (palette == PaletteAs::Indices) return page;
            const auto table = readColormap(handle.get(), p.bits);
            if (!table) handle.fail(QStringLiteral("a palette TIFF page has no colour map"));
            return paletteToColours(page, *table);
        }
        page = firstChannels(page, imageChannels(p, grey));
        if (p.photometric == PHOTOMETRIC_MINISWHITE && palette == PaletteAs::Colours) {
            invertUnsigned(page);
            core::DecodeFingerprint::forgetDecoded();   // the pixels noted are no longer these
        }
        return page;
    }
    // The RGBA reader takes every sample for an unsigned number: signed or floating-point samples of
    // a size not read directly (a damaged BitsPerSample among them) would come out as other data.
    if (p.format == SAMPLEFORMAT_INT || p.format == SAMPLEFORMAT_IEEEFP)
        throw FileIOError(QStringLiteral("a TIFF page has %1-bit %2 samples, which this program does not read")
                              .arg(p.bits).arg(p.format == SAMPLEFORMAT_INT ? QStringLiteral("signed") : QStringLiteral("floating-point")));
    // The RGBA reader allocates 4 bytes per pixel whatever the source holds.
    PageInfo rgbaInfo = p;
    rgbaInfo.samples = 4;
    checkPlausible(handle, rgbaInfo, pageBytes(rgbaInfo, 1), budget);
    core::NdArray rgba = readThroughRgba(handle, p);
    if (grey) return firstChannels(rgba, 1);
    return firstChannels(rgba, p.alphaFourth ? 4 : 3);
}

}  // namespace

bool hasMagic(const QByteArray& b)
{
    if (b.size() < 4) return false;
    const bool little = b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0;
    const bool big = b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43);
    return little || big;
}

core::NdArray readImage(QIODevice& device, const QString& name)
{
    TiffHandle handle = TiffHandle::openForReading(device, name);
    if (!TIFFSetDirectory(handle.get(), 0)) handle.fail(QStringLiteral("the TIFF file has no readable page"));
    const QStringList warnings = handle.takeWarnings();
    Budget budget;
    core::NdArray image = readPage(handle, PaletteAs::Colours, budget);
    refuseDamagedTags(handle, 1, warnings + handle.takeWarnings(), PageUse::Image);
    return image;
}

LabelMapPages readLabelMapPages(QIODevice& device, const QString& name)
{
    TiffHandle handle = TiffHandle::openForReading(device, name);
    TIFF* tif = handle.get();
    LabelMapPages out;
    Budget budget;
    int index = 0;
    do {
        if (++index > limits::kMaxTiffPages)
            throw FileIOError(QStringLiteral("the TIFF file has more than %1 pages").arg(limits::kMaxTiffPages));
        std::uint32_t subfile = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfile);
        if (index > 1 && (subfile & FILETYPE_REDUCEDIMAGE)) {
            handle.takeWarnings();
            out.reducedPositions.push_back(static_cast<std::size_t>(index - 1));
            continue;
        }
        if (index == 1) {
            char* text = nullptr;
            if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text) out.description = QByteArray(text);
            std::uint16_t photometric = 0, bits = 8;
            TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
            if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_PALETTE)
                out.colormap = readColormap(tif, bits);
        }
        const QStringList warnings = handle.takeWarnings();
        out.pages.push_back(readPage(handle, PaletteAs::Indices, budget));
        refuseDamagedTags(handle, index, warnings + handle.takeWarnings(), PageUse::LabelMap);
    } while (TIFFReadDirectory(tif));
    // A damaged link to a further page: all or nothing, so that a later save cannot drop maps unseen.
    if (!handle.lastError().isEmpty())
        handle.fail(QStringLiteral("the TIFF file is damaged after page %1").arg(out.pages.size()));
    return out;
}

}  // namespace host::tiff
