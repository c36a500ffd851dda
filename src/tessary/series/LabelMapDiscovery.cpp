#include "series/LabelMapDiscovery.h"

#include "series/LabelMapNaming.h"
#include "series/LabelMapRecordSearch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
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

// `bases` and, for each, the names of it with a fingerprint found in `places` ("scan.png.0123...").
QStringList withFingerprintedBases(LabelMapListing& listing, const QStringList& places, QStringList bases,
                                   const QString& fingerprinted)
{
    for (const QString& place : places)
        for (const QString& name : listing.names(place))
            if (const std::optional<QString> fileBase = labelMapBaseOfFile(name); fileBase && isFingerprintedBase(*fileBase, fingerprinted))
                bases.append(*fileBase);
    bases.removeDuplicates();
    return bases;
}

QString asPlace(const QString& folder) { return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'); }

QStringList discover(LabelMapListing& listing, LabelMapRecordSearch* recorded, const QString& img_fn, const LabelMapSearch& search)
{
    if (isWorkspaceImageName(img_fn)) {
        // The name, and the name with the fingerprint of data the name held when its name's file
        // was another's: which of them is this image's is told when they are read. Saved in the
        // working folder, or in a save folder chosen since.
        QStringList places{asPlace(search.workingFolder)};
        if (search.chosenSaveFolder) places.append(asPlace(*search.chosenSaveFolder));
        places.append(asPlace(QDir::currentPath()));
        QStringList unique;
        QSet<QString> seen;
        for (const QString& place : places)
            if (!seen.contains(QDir::cleanPath(QFileInfo(place).absoluteFilePath()))) {
                seen.insert(QDir::cleanPath(QFileInfo(place).absoluteFilePath()));
                unique.append(place);
            }
        const QString base = workspaceLabelMapBaseName(img_fn);
        return labelMapFilesIn(listing, unique, withFingerprintedBases(listing, unique, {base}, base));
    }
    const QString imageFolder = img_fn.left(img_fn.lastIndexOf(QLatin1Char('/')) + 1);
    QStringList places{imageFolder};
    if (search.chosenSaveFolder) {
        const QString own = QFileInfo(img_fn).absolutePath();
        const QString ownCanonical = QFileInfo(own).canonicalFilePath();
        const QString saved = savedLabelMapFolder(*search.chosenSaveFolder, img_fn);
        if (saved != own && saved != ownCanonical) places.append(asPlace(saved));
        // Where earlier versions put them, unless that place is now another image folder's own.
        const QString earlier = earlierSavedLabelMapFolder(*search.chosenSaveFolder, img_fn);
        const QString owner = imageFolderOfPlace(*search.chosenSaveFolder, earlier);
        const bool takenByAnother = !owner.isEmpty() && QFileInfo::exists(owner + QLatin1Char('/') + QFileInfo(img_fn).fileName());
        if (earlier != own && earlier != ownCanonical && !places.contains(asPlace(earlier)) && !takenByAnother)
            places.append(asPlace(earlier));
    }
    const QStringList bases = withFingerprintedBases(listing, places, labelMapBaseCandidates(img_fn), QFileInfo(img_fn).fileName());
    const QStringList found = labelMapFilesIn(listing, places, bases);
    if (!found.isEmpty() || !recorded) return found;
    // Nothing at the image's place: its labels may lie elsewhere under the save folder (the study
    // folder renamed or moved since), told by the image each file records.
    std::vector<Candidate> elsewhere;
    for (const QString& path : recorded->filesRecording(QFileInfo(img_fn).fileName()))
        elsewhere.push_back({path, QFileInfo(path).lastModified()});
    newestFirst(elsewhere);
    return pathsOf(elsewhere);
}

}  // namespace

std::vector<QStringList> discoverLabelMapFiles(const QStringList& images, const LabelMapSearch& search)
{
    LabelMapListing listing;
    std::optional<LabelMapRecordSearch> recorded;
    if (search.chosenSaveFolder) recorded.emplace(*search.chosenSaveFolder);
    std::vector<QStringList> found;
    found.reserve(static_cast<std::size_t>(images.size()));
    for (const QString& image : images) found.push_back(discover(listing, recorded ? &*recorded : nullptr, image, search));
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
