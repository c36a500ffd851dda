// Any bytes as an image file (TIFF through libtiff, the rest through Qt's readers): an array or a
// FileIOError, never a crash, a hang or a huge allocation.
#include "host/fileio/FileIOError.h"
#include "host/fileio/ImageFileReader.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);  // Qt's image plugins are found through it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    for (const host::ImagePurpose purpose : {host::ImagePurpose::Display, host::ImagePurpose::LabelMap}) {
        buffer.seek(0);
        try {
            const core::NdArray image = host::decodeImage(buffer, QStringLiteral("fuzz"), purpose);
            if (image.ndim() < 2) __builtin_trap();
        } catch (const host::FileIOError&) {
        }
    }
    return 0;
}
