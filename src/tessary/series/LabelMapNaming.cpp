// Label-map file names and folders shared by saving, discovery and pairing.
#include "series/LabelMapNaming.h"

#include "series/ImageSeriesPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tessary {

QStringList labelMapBaseCandidates(const QString& imagePath, std::optional<std::uint64_t> fingerprint)
{
    const QString stem = _base_name(imagePath);
    const QString name = QFileInfo(imagePath).fileName();
    QStringList bases = stem == name ? QStringList{stem} : QStringList{stem, name};
    if (fingerprint) bases.append(fingerprintedBase(name, *fingerprint));
    return bases;
}

namespace {

// The start of `base` a fingerprinted name keeps: all of it, unless the name with its fingerprint and
// the longest label-map ending would pass the file system's limit on a name (255 bytes), in which
// case as many whole characters as fit. Every image, however long its name, has a name to save under.
QString fingerprintedStart(const QString& base)
{
    constexpr qsizetype kNameMax = 255, kFingerprint = 17;
    static const qsizetype room = [] {
        qsizetype longestSuffix = 0;
        for (const QString& suffix : LABEL_MAP_SUFFIXES) longestSuffix = std::max(longestSuffix, QFile::encodeName(suffix).size());
        return kNameMax - kFingerprint - longestSuffix;
    }();
    // A UTF-16 unit takes at most 3 bytes: most names are known to fit without encoding them.
    if (base.size() * 3 <= room || QFile::encodeName(base).size() <= room) return base;
    QString start;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < base.size();) {
        const qsizetype length = base.at(i).isHighSurrogate() && i + 1 < base.size() ? 2 : 1;
        const qsizetype size = QFile::encodeName(base.mid(i, length)).size();
        if (bytes + size > room) break;
        start += base.mid(i, length);
        bytes += size;
        i += length;
    }
    return start;
}

}  // namespace

QString fingerprintedBase(const QString& base, std::uint64_t fingerprint)
{
    return fingerprintedStart(base) + QStringLiteral(".%1").arg(fingerprint, 16, 16, QLatin1Char('0'));
}

namespace {

// A folder as the file system knows it: symbolic links resolved (when it exists), so that a folder
// reached through a link and by its real path is one place.
QString canonicalFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

QStringList partsOf(const QString& folder)
{
    return folder == QLatin1String("/") ? QStringList{QString()} : folder.split(QLatin1Char('/'));
}

// The parts of `save` and of `imageFolder` below the deepest folder holding both, and how many
// folders lie between that folder and `save`.
struct Relation {
    QStringList below;
    qsizetype up = 0;
};

Relation relate(const QString& save, const QString& imageFolder)
{
    const QStringList saveParts = partsOf(save);
    const QStringList imageParts = partsOf(imageFolder);
    qsizetype common = 0;
    while (common < saveParts.size() && common < imageParts.size() && saveParts[common] == imageParts[common]) ++common;
    return {imageParts.mid(common), saveParts.size() - common};
}

QString joined(const QString& folder, const QStringList& parts)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + parts.join(QLatin1Char('/')));
}

}  // namespace

QString savedLabelMapFolder(const QString& saveFolder, const QString& imagePath)
{
    if (saveFolder.isEmpty()) return saveFolder;
    const QString save = canonicalFolder(saveFolder);
    const QString imageFolder = canonicalFolder(QFileInfo(imagePath).absolutePath());
    const Relation relation = relate(save, imageFolder);
    // Inside the save folder: beside the image. A folder beside it (the usual "labels" folder next
    // to the study): its tree mirrored under it. Farther away, how far is part of the place, so that
    // proj/case01 and a case01 beside proj never share one.
    if (relation.up <= 1) return relation.up == 0 ? imageFolder : joined(save, relation.below);
    return joined(save, QStringList{QStringLiteral("@up%1").arg(relation.up)} + relation.below);
}

QString imageFolderOfPlace(const QString& saveFolder, const QString& place)
{
    const QString save = canonicalFolder(saveFolder);
    const QString relative = QDir(save).relativeFilePath(canonicalFolder(place));
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative)) return {};
    QStringList parts = relative == QLatin1String(".") ? QStringList{} : relative.split(QLatin1Char('/'));
    qsizetype up = 1;
    if (!parts.isEmpty() && parts.front().startsWith(QLatin1String("@up"))) {
        bool ok = false;
        up = parts.front().mid(3).toLongLong(&ok);
        if (!ok || up < 2) return {};
        parts.removeFirst();
    }
    QStringList saveParts = partsOf(save);
    if (up >= saveParts.size()) return {};
    saveParts.resize(saveParts.size() - up);
    return joined(saveParts.join(QLatin1Char('/')).isEmpty() ? QStringLiteral("/") : saveParts.join(QLatin1Char('/')), parts);
}

QString earlierSavedLabelMapFolder(const QString& saveFolder, const QString& imagePath)
{
    if (saveFolder.isEmpty()) return saveFolder;
    const QString save = QDir::cleanPath(QFileInfo(saveFolder).absoluteFilePath());
    const QString imageFolder = QDir::cleanPath(QFileInfo(imagePath).absolutePath());
    return joined(save, relate(save, imageFolder).below);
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
    return {base, fingerprintedBase(base, *fingerprint)};
}

bool isFingerprintedBase(const QString& fileBase, const QString& name)
{
    const QString base = fingerprintedStart(name);
    if (fileBase.size() != base.size() + 17 || !fileBase.startsWith(base) || fileBase.at(base.size()) != QLatin1Char('.'))
        return false;
    for (qsizetype i = base.size() + 1; i < fileBase.size(); ++i)
        if (!QStringLiteral("0123456789abcdef").contains(fileBase.at(i))) return false;
    return true;
}

QString keptCopyName(const QString& path)
{
    QString kept = path + QStringLiteral(".orig");
    for (int n = 1; QFileInfo::exists(kept); ++n) kept = path + QStringLiteral(".orig.%1").arg(n);
    return kept;
}

QStringList keptCopiesOf(const QString& path)
{
    // Copies are made under the first free name, so they run on without a gap (unless one was
    // removed by hand: a few more names are looked at past one missing).
    QStringList kept;
    int missing = 0;
    for (int n = 0; missing < 3; ++n) {
        const QString name = n == 0 ? path + QStringLiteral(".orig") : path + QStringLiteral(".orig.%1").arg(n);
        if (QFileInfo(name).isFile()) {
            kept.append(name);
            missing = 0;
        } else {
            ++missing;
        }
    }
    return kept;
}

std::optional<QString> labelMapBaseOfFile(const QString& mapPath)
{
    const QString name = QFileInfo(mapPath).fileName();
    for (const QString& suffix : LABEL_MAP_SUFFIXES)
        if (name.endsWith(suffix) && name.size() > suffix.size()) return name.chopped(suffix.size());
    return std::nullopt;
}

}  // namespace tessary
