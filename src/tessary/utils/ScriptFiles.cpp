/*
 * Writes and copies script files, reporting failures as exceptions that name the path and the
 * reason. copyFile reads the whole source into memory and passes it to writeText, so both replace
 * the target through QSaveFile.
 */
#include "utils/ScriptFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tessary::scriptfiles {

namespace {
std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason)
{
    throw std::runtime_error((what + QLatin1Char(' ') + path + QStringLiteral(": ") + reason).toStdString());
}
}  // namespace

void writeText(const QString& path, const QByteArray& utf8)
{
    QSaveFile file(path);
    // A short write counts as a failure. Unless commit succeeds, the target keeps its old content
    // and the temporary file is discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(utf8) != utf8.size() || !file.commit())
        fail(QStringLiteral("cannot write"), path, file.errorString());
}

void copyFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read"), source, in.errorString());
    const QByteArray bytes = in.readAll();
    // readAll has no error result of its own and may return partial data, so the error state
    // decides whether the bytes are usable.
    if (in.error() != QFileDevice::NoError) fail(QStringLiteral("cannot read"), source, in.errorString());
    in.close();

    writeText(destination, bytes);
    // The content is in place; permission bits and time follow as a copy would carry them.
    if (!QFile::setPermissions(destination, QFileInfo(source).permissions()))
        fail(QStringLiteral("cannot set the permissions of"), destination, QStringLiteral("operation failed"));
    std::error_code error;
    const auto time = std::filesystem::last_write_time(fsPath(source), error);
    // Set last, because writing the content gives the destination a new modification time.
    if (!error) std::filesystem::last_write_time(fsPath(destination), time, error);
    if (error)
        fail(QStringLiteral("cannot set the time of"), destination, QString::fromStdString(error.message()));
}

bool isSameFile(const QString& a, const QString& b)
{
    std::error_code error;
    const bool same = std::filesystem::equivalent(fsPath(a), fsPath(b), error);
    return !error && same;
}

}  // namespace tessary::scriptfiles
