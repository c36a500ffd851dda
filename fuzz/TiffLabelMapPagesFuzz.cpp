// Any bytes as a label-map TIFF (pages, palette, description): pages or a FileIOError.
#include "host/fileio/FileIOError.h"
#include "host/fileio/TiffReader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const host::tiff::LabelMapPages pages = host::tiff::readLabelMapPages(buffer, QStringLiteral("fuzz"));
        if (pages.pages.empty()) __builtin_trap();
    } catch (const host::FileIOError&) {
    }
    return 0;
}
