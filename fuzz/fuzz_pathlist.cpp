// Fuzz target: the path list file reader, on arbitrary bytes.
#include "tessary/dialogs/DialogLoadImg/PathListFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto entries = tessary::parsePathList(bytes);
    if (!entries) return 0;
    for (const QString& entry : *entries) {
        // An entry never spans a line end and never keeps white space at its ends.
        if (entry.contains(u'\n') || entry.contains(u'\r')) std::abort();
        if (entry != tessary::trimmedPathText(entry)) std::abort();
    }
    // What the writer makes of the entries reads back as the same entries.
    const auto again = tessary::parsePathList(tessary::pathListText(*entries).toUtf8());
    if (!again || *again != *entries) std::abort();
    return 0;
}
