// Label-map file names and folders shared by saving, discovery and pairing.
#include "series/LabelMapNaming.h"

#include "series/ImageSeriesPaths.h"

#include <QDir>
#include <QFileInfo>

namespace tessary {

QStringList labelMapBaseCandidates(const QString& imagePath)
{
    const QString stem = _base_name(imagePath);
    const QString name = QFileInfo(imagePath).fileName();
    return stem == name ? QStringList{stem} : QStringList{stem, name};
}

QString savedLabelMapFolder(const QString& saveFolder, const QString& imagePath)
{
    if (saveFolder.isEmpty()) return saveFolder;
    const QString save = QDir::cleanPath(QFileInfo(saveFolder).absoluteFilePath());
    const QString imageFolder = QDir::cleanPath(QFileInfo(imagePath).absolutePath());
    const QStringList saveParts = save.split(QLatin1Char('/'));
    const QStringList imageParts = imageFolder.split(QLatin1Char('/'));
    qsizetype common = 0;
    while (common < saveParts.size() && common < imageParts.size() && saveParts[common] == imageParts[common]) ++common;
    const QStringList below = imageParts.mid(common);
    return QDir::cleanPath(save + QLatin1Char('/') + below.join(QLatin1Char('/')));
}

QString labelMapFolder(const QString& saveFolder, const QString& seriesRoot, const QString& imagePath)
{
    if (saveFolder.isEmpty() || seriesRoot.isEmpty()) return saveFolder;
    const QString relative = QDir(QFileInfo(seriesRoot).absoluteFilePath())
                                 .relativeFilePath(QFileInfo(imagePath).absolutePath());
    if (relative == QLatin1String(".") || relative.isEmpty()) return saveFolder;
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return saveFolder;
    return QDir::cleanPath(saveFolder + QLatin1Char('/') + relative);
}

bool isWorkspaceImageName(const QString& name)
{
    return name.startsWith(QLatin1String("ws.")) && !QFileInfo(name).isFile();
}

QString workspaceLabelMapBaseName(const QString& name)
{
    QString base = name;
    for (QChar& c : base)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) c = QLatin1Char('_');
    return base;
}

QStringList workspaceLabelMapBaseCandidates(const QString& name, std::optional<std::uint64_t> fingerprint)
{
    const QString base = workspaceLabelMapBaseName(name);
    if (!fingerprint) return {base};
    return {base, base + QStringLiteral(".%1").arg(*fingerprint, 16, 16, QLatin1Char('0'))};
}

bool isFingerprintedBase(const QString& fileBase, const QString& base)
{
    if (fileBase.size() != base.size() + 17 || !fileBase.startsWith(base) || fileBase.at(base.size()) != QLatin1Char('.'))
        return false;
    for (qsizetype i = base.size() + 1; i < fileBase.size(); ++i)
        if (!QStringLiteral("0123456789abcdef").contains(fileBase.at(i))) return false;
    return true;
}

std::optional<QString> labelMapBaseOfFile(const QString& mapPath)
{
    const QString name = QFileInfo(mapPath).fileName();
    for (const QString& suffix : LABEL_MAP_SUFFIXES)
        if (name.endsWith(suffix) && name.size() > suffix.size()) return name.chopped(suffix.size());
    return std::nullopt;
}

}  // namespace tessary
