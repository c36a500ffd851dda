#include "series/SeriesPairing.h"

#include "series/ImageSeriesPaths.h"
#include "series/LabelMapNaming.h"
#include "core/PyText.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace tessary {

namespace {

QString entryAt(const std::optional<QStringList>& list, qsizetype i)
{
    return list && i < list->size() ? list->at(i) : QString();
}

// The text for a positional list of `given` entries against `images` image entries; "" when equal.
QString lengthMismatch(const QString& listName, qsizetype given, qsizetype images)
{
    if (given == images) return {};
    return QStringLiteral("%1 list has %2 entries for %3 images: %4 did not match.")
        .arg(listName)
        .arg(given)
        .arg(images)
        .arg(std::abs(given - images));
}

QString folderOfFile(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

QString commonFolderOrNone(const QStringList& files)
{
    try {
        return files.isEmpty() ? QString() : _common_folder(files);
    } catch (const std::exception&) {
        return {};
    }
}

struct Owners {
    bool namesAnImage = false;          // the file's name carries the name of at least one image
    std::vector<std::size_t> records;   // the images it may belong to
};

// The images of a series by file name and by stem, so that each label-map file is matched at once.
class ImageNameIndex {
public:
    ImageNameIndex(const std::vector<ImageRecord>& records, QString mapRoot, QString seriesRoot)
        : records_(records), mapRoot_(std::move(mapRoot)), seriesRoot_(std::move(seriesRoot))
    {
        for (std::size_t i = 0; i < records.size(); ++i) {
            byFileName_[QFileInfo(records[i].img_fn).fileName()].push_back(i);
            byStem_[_base_name(records[i].img_fn)].push_back(i);
        }
    }

    // The records that may own the label-map file `mapPath` by name.
    Owners ownersOf(const QString& mapPath) const
    {
        const std::optional<QString> base = labelMapBaseOfFile(mapPath);
        if (!base) return {};
        std::vector<std::size_t> owners = byFileName_.value(*base);
        if (owners.empty()) owners = byStem_.value(*base);
        if (owners.size() <= 1) return {!owners.empty(), owners};
        // Same-named images in several folders: the one whose folder holds the file, or whose folder
        // mirrored under the files' common folder does.
        const QString mapFolder = folderOfFile(mapPath);
        std::vector<std::size_t> near;
        for (std::size_t i : owners) {
            const QString& image = records_[i].img_fn;
            if (folderOfFile(image) == mapFolder ||
                QFileInfo(labelMapFolder(mapRoot_, seriesRoot_, image)).absoluteFilePath() == mapFolder)
                near.push_back(i);
        }
        return {true, near};
    }

private:
    const std::vector<ImageRecord>& records_;
    QString mapRoot_, seriesRoot_;
    QHash<QString, std::vector<std::size_t>> byFileName_, byStem_;
};

void pairLabelMapsByName(const QStringList& maps, PairedSeries& series)
{
    std::vector<ImageRecord>& records = series.records;
    QStringList images;
    for (const ImageRecord& record : records) images.append(record.img_fn);
    const ImageNameIndex index(records, commonFolderOrNone(maps), commonFolderOrNone(images));

    qsizetype matched = 0;
    bool namesTell = false;
    for (const QString& map : maps) {
        const Owners owners = index.ownersOf(map);
        namesTell = namesTell || owners.namesAnImage;
        // A file two images could own, or a second file for one image, is given to none.
        if (owners.records.size() != 1 || !records[owners.records.front()].mask_fn.isEmpty()) continue;
        records[owners.records.front()].mask_fn = map;
        ++matched;
    }
    if (namesTell) {
        if (matched < maps.size())
            series.mismatches.append(QStringLiteral("%1 of %2 label-map files matched no image.")
                                         .arg(maps.size() - matched)
                                         .arg(maps.size()));
        return;
    }
    if (maps.size() != static_cast<qsizetype>(records.size())) {
        series.refusal = QStringLiteral("The label-map file names match none of the images, and %1 images and %2 "
                                        "label-map files cannot be paired by position. Nothing was loaded.")
                             .arg(records.size())
                             .arg(maps.size());
        return;
    }
    QStringList ordered = maps;
    std::stable_sort(ordered.begin(), ordered.end(), core::py::codePointLess);
    for (qsizetype i = 0; i < ordered.size(); ++i) records[static_cast<std::size_t>(i)].mask_fn = ordered.at(i);
}

}  // namespace

PairedSeries pairSeriesLists(const SeriesLists& lists)
{
    PairedSeries series;
    const qsizetype given = lists.images.size();
    std::array<std::optional<QStringList>, 3> references = lists.references;
    for (std::size_t k = 0; k < references.size(); ++k) {
        if (references[k] && references[k]->isEmpty()) references[k].reset();
        series.referencesGiven[k] = references[k].has_value();
        if (references[k]) {
            const QString text = lengthMismatch(QStringLiteral("Reference %1").arg(k + 1), references[k]->size(), given);
            if (!text.isEmpty()) series.mismatches.append(text);
        }
    }
    std::optional<QStringList> maps = lists.labelMaps;
    if (maps && maps->isEmpty()) maps.reset();
    const bool mapsByPosition = maps && lists.labelMapPairing == LabelMapPairing::ByPosition;
    if (mapsByPosition) {
        const QString text = lengthMismatch(QStringLiteral("Label-map"), maps->size(), given);
        if (!text.isEmpty()) series.mismatches.append(text);
    }

    // Files first, each path once (the first entry naming it keeps its partners); then the images
    // of folders given as entries, without partners, where not given as files already.
    QSet<QString> seen;
    QStringList folders;
    for (qsizetype i = 0; i < given; ++i) {
        const QString& entry = lists.images.at(i);
        if (!entry.isEmpty() && QFileInfo(entry).isDir()) {
            folders.append(entry);
            continue;
        }
        if (seen.contains(entry) || !_is_image_file(entry)) continue;
        seen.insert(entry);
        ImageRecord record;
        record.img_fn = entry;
        record.ref1_fn = entryAt(references[0], i);
        record.ref2_fn = entryAt(references[1], i);
        record.ref3_fn = entryAt(references[2], i);
        if (mapsByPosition) record.mask_fn = entryAt(maps, i);
        series.records.push_back(std::move(record));
    }
    for (const QString& image : _collect_image_paths(folders)) {
        if (seen.contains(image)) continue;
        seen.insert(image);
        ImageRecord record;
        record.img_fn = image;
        series.records.push_back(std::move(record));
    }
    std::stable_sort(series.records.begin(), series.records.end(),
                     [](const ImageRecord& a, const ImageRecord& b) { return core::py::codePointLess(a.img_fn, b.img_fn); });

    if (maps && !mapsByPosition && !series.records.empty()) pairLabelMapsByName(*maps, series);
    return series;
}

}  // namespace tessary
