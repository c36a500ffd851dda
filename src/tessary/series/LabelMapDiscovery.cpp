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

// How many folder names, from the last up, two folders share ("a/reader1/case01" and
// "b/reader1/case01": 2).
int sharedTrailingFolders(const QString& a, const QString& b)
{
    const QStringList x = QDir::cleanPath(a).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList y = QDir::cleanPath(b).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int shared = 0;
    while (shared < x.size() && shared < y.size() && x[x.size() - 1 - shared] == y[y.size() - 1 - shared]) ++shared;
    return shared;
}

// Of the files under the save folder that record an image of this name or stem, those that may be
// this image's, newest first. Copies of one study (two readers' folders of the same images) leave
// files recording the same pixels in several places: for each picture recorded, only the files
// whose place's image folder ends as this image's folder does most are kept, and a file that one of
// them grew from is left out. When files of different places still remain for one picture, none of
// them is taken: showing either could give this image another copy's labels, and its next save
// would write them into its own place.
QStringList recordedElsewhere(LabelMapRecordSearch& recorded, const QString& img_fn, const QString& saveFolder,
                              QStringList* unassigned)
{
    const QFileInfo image(img_fn);
    const QString canonical = QFileInfo(image.absolutePath()).canonicalFilePath();
    const QString imageFolder = canonical.isEmpty() ? QDir::cleanPath(image.absolutePath()) : canonical;
    struct Found {
        RecordedLabelFile file;
        QString place;
        int score = 0;
    };
    // The files found, by the picture they record.
    std::vector<std::vector<Found>> pictures;
    for (RecordedLabelFile& file : recorded.filesRecording(image.fileName())) {
        const QString place = QFileInfo(file.path).absolutePath();
        const QString was = imageFolderOfPlace(saveFolder, place);
        Found found{std::move(file), place, was.isEmpty() ? -1 : sharedTrailingFolders(was, imageFolder)};
        const auto samePicture = [&](const std::vector<Found>& group) {
            const host::records::ImageIdentity& a = group.front().file.image;
            const host::records::ImageIdentity& b = found.file.image;
            return a.height == b.height && a.width == b.width && a.fingerprint == b.fingerprint;
        };
        const auto group = std::find_if(pictures.begin(), pictures.end(), samePicture);
        if (group == pictures.end()) pictures.push_back({std::move(found)});
        else group->push_back(std::move(found));
    }
    std::vector<Candidate> kept;
    for (const std::vector<Found>& group : pictures) {
        int best = -1;
        for (const Found& found : group) best = std::max(best, found.score);
        const auto grewFrom = [](const Found& later, const Found& earlier) {
            const std::vector<std::uint64_t>& versions = later.file.versions;
            return !earlier.file.versions.empty() && !versions.empty() && versions.back() != earlier.file.versions.back() &&
                   std::find(versions.begin(), versions.end(), earlier.file.versions.back()) != versions.end();
        };
        std::vector<const Found*> latest;
        for (const Found& found : group) {
            if (found.score != best) continue;
            const bool outgrown = std::any_of(group.begin(), group.end(), [&](const Found& other) {
                return other.score == best && grewFrom(other, found);
            });
            if (!outgrown) latest.push_back(&found);
        }
        // Different places holding different labels of one picture: this image's cannot be told.
        const bool oneLine = std::all_of(latest.begin(), latest.end(), [&](const Found* found) {
            const std::vector<std::uint64_t>& first = latest.front()->file.versions;
            return found->place == latest.front()->place ||
                   (!found->file.versions.empty() && !first.empty() && found->file.versions.back() == first.back());
        });
        if (!oneLine) {
            if (unassigned)
                for (const Found* found : latest) unassigned->append(found->file.path);
            continue;
        }
        for (const Found* found : latest) kept.push_back({found->file.path, QFileInfo(found->file.path).lastModified()});
    }
    newestFirst(kept);
    return pathsOf(kept);
}

QString asPlace(const QString& folder) { return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'); }

QStringList discover(LabelMapListing& listing, LabelMapRecordSearch* recorded, const QString& img_fn, const LabelMapSearch& search,
                     QStringList* unassigned)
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
    // folder renamed, moved or converted since), told by the image each file records.
    return recordedElsewhere(*recorded, img_fn, *search.chosenSaveFolder, unassigned);
}

}  // namespace

std::vector<QStringList> discoverLabelMapFiles(const QStringList& images, const LabelMapSearch& search,
                                               std::vector<QStringList>* unassigned)
{
    LabelMapListing listing;
    std::optional<LabelMapRecordSearch> recorded;
    if (search.chosenSaveFolder) recorded.emplace(*search.chosenSaveFolder);
    std::vector<QStringList> found;
    found.reserve(static_cast<std::size_t>(images.size()));
    if (unassigned) unassigned->assign(static_cast<std::size_t>(images.size()), QStringList());
    for (qsizetype i = 0; i < images.size(); ++i)
        found.push_back(discover(listing, recorded ? &*recorded : nullptr, images[i], search,
                                 unassigned ? &(*unassigned)[static_cast<std::size_t>(i)] : nullptr));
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
