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
    bool contains(const QString& place, const QString& name) { return names(place).contains(name); }
    const QSet<QString>& names(const QString& place)
    {
        auto it = folders_.find(place);
        if (it == folders_.end()) it = folders_.insert(place, list(place));
        return *it;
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

struct Candidate {
    QString path;
    QDateTime modified;
};

void newestFirst(std::vector<Candidate>& found)
{
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
}

QStringList pathsOf(const std::vector<Candidate>& found)
{
    QStringList paths;
    for (const Candidate& candidate : found) paths.append(candidate.path);
    return paths;
}

// The files named one of `bases` plus a label-map ending in one of `places` (each the start of a
// path: a folder with its "/"), newest first.
QStringList labelMapFilesIn(LabelMapListing& listing, const QStringList& places, const QStringList& bases)
{
    std::vector<Candidate> found;
    for (const QString& place : places)
        for (const QString& base : bases)
            for (const QString& suffix : LABEL_MAP_SUFFIXES) {
                if (!listing.contains(place, base + suffix)) continue;
                const QFileInfo info(place + base + suffix);
                if (info.isFile()) found.push_back({info.filePath(), info.lastModified()});
            }
    newestFirst(found);
    return pathsOf(found);
}

QStringList discover(LabelMapListing& listing, const QString& img_fn, const LabelMapSearch& search)
{
    if (isWorkspaceImageName(img_fn)) {
        // The name, and the name with the fingerprint of data the name held when its name's file
        // was another's: which of them is this image's is told when they are read.
        const QString place = search.workingFolder + QLatin1Char('/');
        const QString base = workspaceLabelMapBaseName(img_fn);
        QStringList bases{base};
        for (const QString& name : listing.names(place))
            if (const std::optional<QString> fileBase = labelMapBaseOfFile(name); fileBase && isFingerprintedBase(*fileBase, base))
                bases.append(*fileBase);
        bases.removeDuplicates();
        return labelMapFilesIn(listing, {place}, bases);
    }
    QStringList places{img_fn.left(img_fn.lastIndexOf(QLatin1Char('/')) + 1)};
    if (search.chosenSaveFolder) {
        const QString saved = savedLabelMapFolder(*search.chosenSaveFolder, img_fn);
        if (saved != QFileInfo(img_fn).absolutePath()) places.append(saved + QLatin1Char('/'));
    }
    return labelMapFilesIn(listing, places, labelMapBaseCandidates(img_fn));
}

}  // namespace

std::vector<QStringList> discoverLabelMapFiles(const QStringList& images, const LabelMapSearch& search)
{
    LabelMapListing listing;
    std::vector<QStringList> found;
    found.reserve(static_cast<std::size_t>(images.size()));
    for (const QString& image : images) found.push_back(discover(listing, image, search));
    return found;
}

QStringList withGivenLabelMapFile(const QString& given, const QStringList& discovered)
{
    if (given.isEmpty()) return discovered;
    std::vector<Candidate> all{{given, QFileInfo(given).lastModified()}};
    const QString givenPath = QFileInfo(given).absoluteFilePath();
    for (const QString& path : discovered)
        if (QFileInfo(path).absoluteFilePath() != givenPath) all.push_back({path, QFileInfo(path).lastModified()});
    newestFirst(all);
    return pathsOf(all);
}

}  // namespace tessary
