// Any bytes as a label-map file (told by content: TIFF, ".vrk", JSON or an image): maps and notes
// or a FileIOError, never a crash, a hang or a huge allocation.
#include "host/fileio/FileIOError.h"
#include "host/fileio/FileIOLabelMapReader.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const host::LabelMapFileContents contents = host::decodeLabelMapFile(buffer, QStringLiteral("fuzz"), QStringLiteral("Tessary"));
        if (contents.maps)
            for (const auto& [name, map] : *contents.maps)
                if (map.ndim() < 1 && map.size() != 1) __builtin_trap();
    } catch (const host::FileIOError&) {
    }
    return 0;
}
