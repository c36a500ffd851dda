// Fuzz target: the retirement-marker operations on a loader script of arbitrary bytes.
#include "utils/ulvenor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tessary::ulvenor;
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("script.py"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes);
    }
    QStringList names;
    try {
        names = iter_file_functions(path);
    } catch (const std::runtime_error&) {
        // Undecodable text: the file must be left as it was by every operation.
        try {
            mark_function_deleted(path, QStringLiteral("f"));
        } catch (const std::runtime_error&) {
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes) std::abort();
        return 0;
    }
    if (names.isEmpty()) {
        // Nothing to mark: the file stays byte for byte.
        if (mark_function_deleted(path, QStringLiteral("f")) || all_functions_deleted(path)) std::abort();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes) std::abort();
        return 0;
    }
    // Marking every name retires the whole script, and marking is idempotent.
    for (const QString& name : names) {
        if (!mark_function_deleted(path, name) || !is_function_deleted(path, name)) std::abort();
    }
    if (!all_functions_deleted(path)) std::abort();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) std::abort();
    const QByteArray marked = file.readAll();
    file.close();
    if (!mark_function_deleted(path, names.front())) std::abort();
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != marked) std::abort();
    return 0;
}
