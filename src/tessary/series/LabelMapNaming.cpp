// Label-map file names and folders shared by saving, discovery and pairing.
#include "series/LabelMapNaming.h"

#include "series/ImageSeriesPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace tessary {

QString labelMapBaseName(const QString& imagePath, const QStringList& seriesImages)
{
    const QFileInfo image(imagePath);
    const QString stem = _base_name(imagePath);
    const QString folder = image.absolutePath();
    for (const QString& other : seriesImages) {
        if (other == imagePath) continue;
        const QFileInfo info(other);
        if (_base_name(other) == stem && info.absolutePath() == folder && info.fileName() != image.fileName())
            return image.fileName();
    }
    return stem;
}

QStringList labelMapBaseNames(const QStringList& seriesImages)
{
    // The file names met under each (folder, stem): a stem met with two names keeps the extension.
    QHash<QString, QSet<QString>> namesOfStem;
    QStringList keys;
    keys.reserve(seriesImages.size());
    for (const QString& image : seriesImages) {
        const QFileInfo info(image);
        keys.append(info.absolutePath() + QLatin1Char('\n') + _base_name(image));
        namesOfStem[keys.back()].insert(info.fileName());
    }
    QStringList bases;
    bases.reserve(seriesImages.size());
    for (qsizetype i = 0; i < seriesImages.size(); ++i)
        bases.append(namesOfStem.value(keys.at(i)).size() > 1 ? QFileInfo(seriesImages.at(i)).fileName()
                                                              : _base_name(seriesImages.at(i)));
    return bases;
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

std::optional<QString> labelMapBaseOfFile(const QString& mapPath)
{
    const QString name = QFileInfo(mapPath).fileName();
    for (const QString& suffix : LABEL_MAP_SUFFIXES)
        if (name.endsWith(suffix) && name.size() > suffix.size()) return name.chopped(suffix.size());
    return std::nullopt;
}

}  // namespace tessary
