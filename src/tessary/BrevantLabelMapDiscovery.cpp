// Finding an image's label-map file where saving writes it: beside the image, and under the save
// folder the user chose, at the image's mirrored path; a workspace image in the series' save folder.
#include "Brevant.h"

#include "LabelMapNaming.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tessary {

namespace {

// The label-map files of the folders looked into, each folder listed once: a series of many
// thousand images in one folder is then looked up in memory, not with a file check per candidate.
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

// Discovery of image `img_fn` whose label-map base name is `base` in a series rooted at `root`.
QString discover(const BrevantClass& window, LabelMapListing& listing, const QString& img_fn, const QString& base,
                 const QString& root)
{
    if (isWorkspaceImageName(img_fn))
        return newestLabelMapFile(listing, {window.common_dir.value_or(QDir::currentPath()) + QLatin1Char('/')},
                                  workspaceLabelMapBaseName(img_fn));
    QStringList places{img_fn.left(img_fn.lastIndexOf(QLatin1Char('/')) + 1)};
    if (window.chosen_save_folder) {
        const QString mirrored = labelMapFolder(*window.chosen_save_folder, root, img_fn);
        if (QFileInfo(mirrored).absoluteFilePath() != QFileInfo(img_fn).absolutePath())
            places.append(mirrored + QLatin1Char('/'));
    }
    return newestLabelMapFile(listing, places, base);
}

}  // namespace

QString BrevantClass::_discover_mask_fn(const QString& img_fn)
{
    const QStringList series = imagePaths();
    LabelMapListing listing;
    return discover(*this, listing, img_fn, labelMapBaseName(img_fn, series.contains(img_fn) ? series : QStringList{img_fn}),
                    seriesRoot());
}

QStringList BrevantClass::_discover_mask_fns(const QStringList& images)
{
    const QStringList bases = labelMapBaseNames(images);
    const QString root = seriesRoot();
    LabelMapListing listing;
    QStringList found;
    found.reserve(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) found.append(discover(*this, listing, images.at(i), bases.at(i), root));
    return found;
}

}  // namespace tessary
