// Finding an image's label-map file where saving writes it: beside the image, and under the save
// folder the user chose, at the image's mirrored path; a workspace image in the series' save folder.
#include "Brevant.h"

#include "LabelMapNaming.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace tessary {

QString BrevantClass::_discover_mask_fn(const QString& img_fn)
{
    // Each place as the start of a path: a folder with its "/", or "" for the working folder.
    QStringList places;
    QString base;
    if (isWorkspaceImageName(img_fn)) {
        base = workspaceLabelMapBaseName(img_fn);
        places.append(common_dir.value_or(QDir::currentPath()) + QLatin1Char('/'));
    } else {
        base = labelMapBaseName(img_fn, list_img_fn.value_or(QStringList{img_fn}));
        places.append(img_fn.left(img_fn.lastIndexOf(QLatin1Char('/')) + 1));
        if (chosen_save_folder) {
            const QString mirrored = labelMapFolder(*chosen_save_folder, seriesRoot(), img_fn);
            if (QFileInfo(mirrored).absoluteFilePath() != QFileInfo(img_fn).absolutePath())
                places.append(mirrored + QLatin1Char('/'));
        }
    }
    struct Candidate {
        QString path;
        QDateTime modified;
    };
    std::vector<Candidate> found;
    for (const QString& place : places)
        for (const QString& suffix : LABEL_MAP_SUFFIXES) {
            const QFileInfo info(place + base + suffix);
            if (info.isFile()) found.push_back({info.filePath(), info.lastModified()});
        }
    if (found.empty()) return {};
    // The newest wins; on equal times the earlier candidate (beside the image, TIFF first).
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    return found.front().path;
}

}  // namespace tessary
