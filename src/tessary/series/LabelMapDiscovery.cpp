#include "series/LabelMapDiscovery.h"

#include "series/LabelMapNaming.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tessary {

namespace {

// The label-map files of the folders looked into, each folder listed once.
class LabelMapListing {
public:
    bool contains(const QString& place, const QString& name)
    {
        auto it = folders_.find(place);
        if (it == folders_.end()) it = folders_.insert(place, list(place));
        return it->contains(name);
    }

private:
    static QSet<QString> list(const QString& place)
    {
        QStringList filters;
        for (const QString& suffix : LABEL_MAP_SUFFIXES) filters.append(QLatin1Char('*') + suffix);
        const QDir dir(place.isEmpty() ? QStringLiteral(".") : place);
        const QStringList names = dir.entryList(filters, QDir::Files | QDir::Hidden | QDir::System);
        return QSet<QString>(names.begin(), names.end());
    }
    QHash<QString, QSet<QString>> folders_;
};

// The newest file named `base` plus a label-map ending in one of `places` (each the start of a
// path: a folder with its "/", or "" for the working folder); on equal times the earlier candidate
// (the first place, TIFF first). "" when there is none.
QString newestLabelMapFile(LabelMapListing& listing, const QStringList& places, const QString& base)
{
    struct Candidate {
        QString path;
        QDateTime modified;
    };
    std::vector<Candidate> found;
    for (const QString& place : places)
        for (const QString& suffix : LABEL_MAP_SUFFIXES) {
            if (!listing.contains(place, base + suffix)) continue;
            const QFileInfo info(place + base + suffix);
            if (info.isFile()) found.push_back({info.filePath(), info.lastModified()});
        }
    if (found.empty()) return {};
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    return found.front().path;
}

QString discover(LabelMapListing& listing, const QString& img_fn, const QString& base, const QString& root,
                 const LabelMapSearch& search)
{
    if (isWorkspaceImageName(img_fn))
        return newestLabelMapFile(listing, {search.workingFolder + QLatin1Char('/')}, workspaceLabelMapBaseName(img_fn));
    QStringList places{img_fn.left(img_fn.lastIndexOf(QLatin1Char('/')) + 1)};
    if (search.chosenSaveFolder) {
        const QString mirrored = labelMapFolder(*search.chosenSaveFolder, root, img_fn);
        if (QFileInfo(mirrored).absoluteFilePath() != QFileInfo(img_fn).absolutePath())
            places.append(mirrored + QLatin1Char('/'));
    }
    return newestLabelMapFile(listing, places, base);
}

}  // namespace

QStringList discoverLabelMapFiles(const QStringList& images, const QStringList& bases, const QString& seriesRoot,
                                  const LabelMapSearch& search)
{
    LabelMapListing listing;
    QStringList found;
    found.reserve(images.size());
    for (qsizetype i = 0; i < images.size(); ++i)
        found.append(discover(listing, images.at(i), bases.at(i), seriesRoot, search));
    return found;
}

}  // namespace tessary
