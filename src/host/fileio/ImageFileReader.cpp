#include "host/fileio/ImageFileReader.h"

#include "host/fileio/FileIOError.h"
#include "host/fileio/TiffReader.h"

#include <QImageReader>
#include <QtEndian>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace host {

namespace {

// Qt refuses images above its allocation limit (256 MB by default), too little for the large
// scans this program is for. The limit grows with the file instead: no image codec we read packs
// more than a few thousand pixels bytes into one byte of file.
int allocationLimitMb(qint64 fileBytes)
{
    const qint64 mb = fileBytes * 4096 / (1024 * 1024);
    return static_cast<int>(std::clamp<qint64>(mb, 256, 16384));
}

cv::Mat viewOf(const QImage& image, int matType)
{
    return cv::Mat(image.height(), image.width(), matType, const_cast<uchar*>(image.constBits()),
                   static_cast<std::size_t>(image.bytesPerLine()));
}

core::NdArray copyOf(const QImage& image, int matType)
{
    return core::NdArray::fromMat(viewOf(image, matType));
}

// The colour channels of a 16-bit RGBA image, taken straight from its rows.
core::NdArray rgbOfRgba64(const QImage& rgba)
{
    core::NdArray rgb(core::DType::UInt16, {rgba.height(), rgba.width(), 3});
    cv::Mat dst = rgb.asMat();
    cv::cvtColor(viewOf(rgba, CV_16UC4), dst, cv::COLOR_RGBA2RGB);
    return rgb;
}

// PNG chunks carry their own length. libpng allocates what a chunk claims before it finds the file
// too short, so a damaged 300-byte file can ask for gigabytes: every chunk must fit in the file.
void checkPngChunks(QIODevice& device, qint64 start)
{
    const qint64 size = device.size() - start;
    qint64 offset = 8;  // after the signature
    while (offset + 12 <= size) {
        if (!device.seek(start + offset)) break;
        const QByteArray header = device.read(8);
        if (header.size() < 8) break;
        const auto length = qFromBigEndian<quint32>(header.constData());
        if (length > 0x7FFFFFFFu || offset + 12 + qint64{length} > size)
            throw FileIOError(QStringLiteral("the PNG file is damaged: a chunk claims %1 bytes, more than the file holds").arg(length));
        if (header.mid(4, 4) == "IEND") break;
        offset += 12 + qint64{length};
    }
    device.seek(start);
}

constexpr qint64 kBmpRle8 = 1, kBmpRle4 = 2;

// Whether run-length BMP data ends with its end-of-image mark inside `data`.
bool rleDataIsWhole(const QByteArray& data, bool fourBit)
{
    const auto* b = reinterpret_cast<const uchar*>(data.constData());
    for (qsizetype i = 0; i + 1 < data.size();) {
        const uchar count = b[i], code = b[i + 1];
        i += 2;
        if (count > 0 || code == 0) continue;  // a run of one value, or the end of a row
        if (code == 1) return true;            // the end of the image
        if (code == 2) {                       // a jump
            i += 2;
            continue;
        }
        const qsizetype bytes = fourBit ? (code + 1) / 2 : code;  // `code` pixels as they are, padded to 2 bytes
        i += bytes + (bytes & 1);
    }
    return false;
}

// Qt's BMP reader fills the rows that a cut-short file lacks with whatever the heap held: the
// pixel data that the header describes must be in the file, and run-length data must reach its
// end-of-image mark. Returns whether the pixels are run-length coded.
bool checkBmpData(QIODevice& device, qint64 start)
{
    const QByteArray header = device.peek(54);
    if (header.size() < 26) throw FileIOError(QStringLiteral("the BMP file is cut short in its header"));
    const auto* b = reinterpret_cast<const uchar*>(header.constData());
    const qint64 fileBytes = device.size() - start;
    const qint64 dataOffset = qFromLittleEndian<quint32>(b + 10);
    const quint32 infoBytes = qFromLittleEndian<quint32>(b + 14);
    qint64 width = 0, height = 0, bits = 0, compression = 0, dataBytes = 0;
    if (infoBytes == 12) {  // OS/2 BITMAPCOREHEADER
        width = qFromLittleEndian<quint16>(b + 18);
        height = qFromLittleEndian<quint16>(b + 20);
        bits = qFromLittleEndian<quint16>(b + 24);
    } else {
        if (header.size() < 38) throw FileIOError(QStringLiteral("the BMP file is cut short in its header"));
        width = qFromLittleEndian<qint32>(b + 18);
        height = std::abs(qint64{qFromLittleEndian<qint32>(b + 22)});
        bits = qFromLittleEndian<quint16>(b + 28);
        compression = qFromLittleEndian<quint32>(b + 30);
        dataBytes = qFromLittleEndian<quint32>(b + 34);
    }
    auto cutShort = [&](const QString& claim) {
        return FileIOError(QStringLiteral("the BMP file is cut short: its header claims %1, the file holds %2 bytes").arg(claim).arg(fileBytes));
    };
    constexpr qint64 kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (width > 0 && (compression == kRgb || compression == kBitFields || compression == kAlphaBitFields)) {
        const qint64 rowBytes = (width * bits + 31) / 32 * 4;  // rows padded to 4 bytes; at most 2^47
        if (dataOffset > fileBytes || (height > 0 && rowBytes > (fileBytes - dataOffset) / height))
            throw cutShort(QStringLiteral("%1 rows of %2 bytes from byte %3").arg(height).arg(rowBytes).arg(dataOffset));
    } else if (dataOffset + dataBytes > fileBytes) {
        throw cutShort(QStringLiteral("%1 bytes from byte %2").arg(dataBytes).arg(dataOffset));
    }
    const bool rle = (compression == kBmpRle8 && bits == 8) || (compression == kBmpRle4 && bits == 4);
    if (rle) {
        const qint64 rleBytes = dataBytes > 0 ? dataBytes : fileBytes - dataOffset;
        if (!device.seek(start + dataOffset) || !rleDataIsWhole(device.read(rleBytes), compression == kBmpRle4))
            throw FileIOError(QStringLiteral("the BMP file is cut short: its run-length pixel data has no end"));
        device.seek(start);
    }
    return rle;
}

// Run-length BMP data may jump over pixels (to the end of a row, or further on), and Qt's reader
// leaves those pixels as the heap held them. They are the first colour of the palette by the
// format, so the image is filled with it before Qt reads into it. Qt reads into an image of the
// right size and format that it is given; should it take new memory instead, the file is refused.
QImage readRunLengthBmp(QImageReader& reader)
{
    QImage image(reader.size(), reader.imageFormat());
    if (image.isNull()) throw FileIOError(QStringLiteral("the BMP image cannot be read (%1)").arg(reader.errorString()));
    image.fill(0);
    const uchar* filled = image.constBits();
    if (!reader.read(&image) || image.isNull())
        throw FileIOError(QStringLiteral("the image data cannot be read (%1)").arg(reader.errorString()));
    if (image.constBits() != filled)
        throw FileIOError(QStringLiteral("the BMP file's run-length pixel data cannot be read in full"));
    return image;
}

}  // namespace

core::NdArray arrayFromImage(QImage image, ImagePurpose purpose)
{
    // Each conversion replaces the image (in place where Qt can): never the source, a converted
    // image and the array at once.
    auto convert = [&image](QImage::Format format) { image = std::move(image).convertToFormat(format); };
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        convert(QImage::Format_Indexed8);
        [[fallthrough]];
    case QImage::Format_Indexed8:
        if (purpose == ImagePurpose::LabelMap) return copyOf(image, CV_8UC1);
        if (image.isGrayscale()) {
            convert(QImage::Format_Grayscale8);
            return copyOf(image, CV_8UC1);
        }
        break;
    case QImage::Format_Grayscale8: return copyOf(image, CV_8UC1);
    case QImage::Format_Grayscale16: return copyOf(image, CV_16UC1);
    default: break;
    }
    const bool alpha = image.hasAlphaChannel();
    if (image.depth() > 32) {
        // 16 bits (or more) per channel: kept as 16 bits.
        convert(QImage::Format_RGBA64);
        return alpha ? copyOf(image, CV_16UC4) : rgbOfRgba64(image);
    }
    convert(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return copyOf(image, alpha ? CV_8UC4 : CV_8UC3);
}

core::NdArray decodeImage(QIODevice& device, const QString& name, ImagePurpose purpose)
{
    const qint64 start = device.pos();
    const QByteArray head = device.peek(8);
    if (tiff::hasMagic(head)) {
        if (purpose == ImagePurpose::Display) return tiff::readImage(device, name);
        const tiff::LabelMapPages pages = tiff::readLabelMapPages(device, name);
        return pages.pages.front();
    }
    device.seek(start);
    if (head.startsWith("\x89PNG\r\n\x1a\n")) checkPngChunks(device, start);
    const bool runLength = head.startsWith("BM") && checkBmpData(device, start);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(allocationLimitMb(device.size()));
    if (!reader.canRead()) throw FileIOError(QStringLiteral("not an image file of a known format"));
    const QSize size = reader.size();
    if (size.isValid() && (size.isEmpty() || qint64{size.width()} * size.height() > (qint64{1} << 32)))
        throw FileIOError(QStringLiteral("the image claims an impossible size %1 x %2").arg(size.width()).arg(size.height()));
    QImage image;
    if (runLength) image = readRunLengthBmp(reader);
    else if (!reader.read(&image) || image.isNull())
        throw FileIOError(QStringLiteral("the image data cannot be read (%1)").arg(reader.errorString()));
    return arrayFromImage(std::move(image), purpose);
}

}  // namespace host
