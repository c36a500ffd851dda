#include "host/fileio/TiffTagDamage.h"

#include "host/fileio/FileIOError.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace host::tiff {

namespace {

// The tags that decode a page's samples, and the ones that place its data and carry the label
// maps' description. libtiff only warns when it has to drop one of them or to guess it (a file cut
// short in its directory), and then the page is refused rather than read without it. Warnings about
// what libtiff mends without loss (a missing final NUL) are no reason. libtiff names the tags in
// its own spellings and cases ("Planarconfig tag value assumed incorrect", "Photometric tag is
// missing"): the names are stems, matched in any case.
constexpr const char* kDecodingTagNames[] = {"BitsPerSample", "SamplesPerPixel", "Compression", "Photometric",
                                             "PlanarConfig", "SampleFormat", "Predictor", "FillOrder", "ExtraSamples"};
constexpr const char* kPlacingTagNames[] = {"ImageDescription", "StripOffsets", "StripByteCounts", "RowsPerStrip", "TileOffsets",
                                            "TileByteCounts",   "TileWidth",    "TileLength",      "ColorMap",     "ImageWidth",
                                            "ImageLength"};
constexpr const char* kDroppedOrGuessed[] = {"ignored", "ignoring", "trimmed", "missing", "calculating", "assum", "applying", "bogus"};

// The tags whose default, taken when the tag is missing, decodes the samples differently.
constexpr std::uint16_t kDecodingTags[] = {TIFFTAG_BITSPERSAMPLE, TIFFTAG_COMPRESSION,  TIFFTAG_PHOTOMETRIC,
                                           TIFFTAG_FILLORDER,     TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_PLANARCONFIG,
                                           TIFFTAG_PREDICTOR,     TIFFTAG_EXTRASAMPLES,    TIFFTAG_SAMPLEFORMAT};
// More entries than any real directory holds (libtiff itself gives up far below).
constexpr std::uint64_t kMaxEntries = 4096;

bool mentionsAny(const QString& text, const auto& words)
{
    return std::any_of(std::begin(words), std::end(words),
                       [&](const char* w) { return text.contains(QLatin1String(w), Qt::CaseInsensitive); });
}

struct Entry {
    std::uint16_t tag = 0, type = 0;
    std::uint64_t count = 0;
};

// The entries of the current directory (tag number and type) as the file stores them.
std::vector<Entry> directoryEntries(const TiffHandle& handle)
{
    TIFF* tif = handle.get();
    const bool big = TIFFIsBigTIFF(tif), bigEndian = TIFFIsBigEndian(tif);
    auto read16 = [&](const char* p) { return bigEndian ? qFromBigEndian<std::uint16_t>(p) : qFromLittleEndian<std::uint16_t>(p); };
    auto read32 = [&](const char* p) { return bigEndian ? qFromBigEndian<std::uint32_t>(p) : qFromLittleEndian<std::uint32_t>(p); };
    auto read64 = [&](const char* p) { return bigEndian ? qFromBigEndian<std::uint64_t>(p) : qFromLittleEndian<std::uint64_t>(p); };
    const std::uint64_t offset = TIFFCurrentDirOffset(tif);
    const std::size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    const QByteArray head = handle.readBytes(offset, countBytes);
    if (head.size() != static_cast<qsizetype>(countBytes)) return {};
    const std::uint64_t count = std::min(big ? read64(head.constData()) : read16(head.constData()), kMaxEntries);
    const QByteArray bytes = handle.readBytes(offset + countBytes, static_cast<std::size_t>(count) * entryBytes);
    std::vector<Entry> entries;
    for (qsizetype at = 0; at + static_cast<qsizetype>(entryBytes) <= bytes.size(); at += static_cast<qsizetype>(entryBytes))
        entries.push_back({read16(bytes.constData() + at), read16(bytes.constData() + at + 2),
                           big ? read64(bytes.constData() + at + 4) : read32(bytes.constData() + at + 4)});
    return entries;
}

QString tagName(TIFF* tif, std::uint16_t tag)
{
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    return field && !TIFFFieldIsAnonymous(field) ? QString::fromLatin1(TIFFFieldName(field)) : QStringLiteral("tag %1").arg(tag);
}

bool isUnsignedInteger(int type) { return type == TIFF_BYTE || type == TIFF_SHORT || type == TIFF_LONG || type == TIFF_LONG8; }

// Whether libtiff reads a tag of `field`'s type from an entry of `stored` type as a writer may store
// it: the type itself, or for the tags of 16 to 64-bit unsigned numbers any unsigned width. A
// one-byte tag stored as 16-bit numbers, or offsets stored as signed bytes, are no writer's form.
bool readableForm(int field, int stored)
{
    if (field == stored) return true;
    if (field == TIFF_BYTE || field == TIFF_UNDEFINED) return stored == TIFF_BYTE || stored == TIFF_UNDEFINED;
    if (field == TIFF_SHORT || field == TIFF_LONG || field == TIFF_LONG8 || field == TIFF_IFD8 || field == TIFF_IFD)
        return isUnsignedInteger(stored) || stored == TIFF_IFD || stored == TIFF_IFD8;
    return false;
}

// An entry that is no tag of its own but a damaged one: a number libtiff does not know, a tag that
// stands twice in the directory, one stored in a form no writer gives it, or a known tag that
// libtiff complained about (in whatever words and case) as stored with another type or dropped.
bool looksDamaged(TIFF* tif, const Entry& entry, const std::vector<Entry>& present, const QStringList& warnings)
{
    const TIFFField* field = TIFFFieldWithTag(tif, entry.tag);
    if (!field || TIFFFieldIsAnonymous(field)) return true;
    if (std::count_if(present.begin(), present.end(), [&](const Entry& e) { return e.tag == entry.tag; }) > 1) return true;
    const int fieldType = static_cast<int>(TIFFFieldDataType(field));
    if (!readableForm(fieldType, entry.type)) return true;
    const QString name = QString::fromLatin1(TIFFFieldName(field));
    const bool otherType = fieldType != entry.type;
    return std::any_of(warnings.begin(), warnings.end(), [&](const QString& warning) {
        return warning.contains(name, Qt::CaseInsensitive) && (otherType || mentionsAny(warning, kDroppedOrGuessed));
    });
}

}  // namespace

void refuseDamagedTags(const TiffHandle& handle, int page, const QStringList& warnings, PageUse use)
{
    for (const QString& warning : warnings)
        if ((mentionsAny(warning, kDecodingTagNames) || (use == PageUse::LabelMap && mentionsAny(warning, kPlacingTagNames))) &&
            mentionsAny(warning, kDroppedOrGuessed))
            throw FileIOError(QStringLiteral("the TIFF file is damaged or cut short in page %1: %2").arg(page).arg(warning));
    // Also without a warning: a flipped tag number that libtiff does not know it passes over in silence.
    TIFF* tif = handle.get();
    const std::vector<Entry> present = directoryEntries(handle);
    auto holds = [&](std::uint16_t tag) {
        return std::any_of(present.begin(), present.end(), [&](const Entry& e) { return e.tag == tag; });
    };
    // Where the data lies is told by unsigned numbers only: another type is a flipped bit in the entry.
    for (const Entry& entry : present)
        if ((entry.tag == TIFFTAG_STRIPOFFSETS || entry.tag == TIFFTAG_STRIPBYTECOUNTS || entry.tag == TIFFTAG_TILEOFFSETS ||
             entry.tag == TIFFTAG_TILEBYTECOUNTS) &&
            entry.type != TIFF_SHORT && entry.type != TIFF_LONG && entry.type != TIFF_LONG8 && entry.type != TIFF_IFD8)
            throw FileIOError(QStringLiteral("the TIFF file is damaged in page %1: its %2 tag is stored as values of type %3")
                                  .arg(page).arg(tagName(tif, entry.tag)).arg(entry.type));
    for (const std::uint16_t wanted : kDecodingTags) {
        if (holds(wanted)) continue;
        for (const Entry& entry : present)
            if (std::popcount(static_cast<unsigned>(entry.tag ^ wanted)) == 1 && looksDamaged(tif, entry, present, warnings))
                throw FileIOError(QStringLiteral("the TIFF file is damaged in page %1: its %2 tag is missing, and %3, "
                                                 "one bit away from it, stands in the directory")
                                      .arg(page).arg(tagName(tif, wanted), tagName(tif, entry.tag)));
    }
}

std::optional<std::uint64_t> storedCount(const TiffHandle& handle, std::uint16_t tag)
{
    for (const Entry& entry : directoryEntries(handle))
        if (entry.tag == tag) return entry.count;
    return std::nullopt;
}

}  // namespace host::tiff
