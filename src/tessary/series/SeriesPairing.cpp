#include "series/SeriesPairing.h"

#include "series/ImageSeriesPaths.h"
#include "series/LabelMapNaming.h"
#include "core/PyText.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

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

// Where a file lies: its folder's components, and how many of them lie below the common folder of
// the list it came in.
struct Place {
    QStringList folder;
    qsizetype depth = 0;
};

std::vector<Place> placesOf(const QStringList& paths)
{
    std::vector<Place> places;
    places.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths)
        places.push_back({QFileInfo(path).absolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts), 0});
    qsizetype common = places.empty() ? 0 : places.front().folder.size();
    for (const Place& place : places) {
        const QStringList& first = places.front().folder;
        const auto shared = std::mismatch(first.begin(), first.begin() + common, place.folder.begin(), place.folder.end());
        common = shared.first - first.begin();
    }
    for (Place& place : places) place.depth = place.folder.size() - common;
    return places;
}

// Whether a partner file lies in the image's own folder, or in the same subfolder below its list's
// common folder as the image below the images' one. The folders are compared from their ends over
// the deeper of the two subfolder paths, so one case loaded alone against a tree of cases still
// finds its own case's folder (the image's root is then the case folder itself).
bool sameRelativeFolder(const Place& image, const Place& partner)
{
    if (image.folder == partner.folder) return true;
    const qsizetype compared = std::max(image.depth, partner.depth);
    if (compared > image.folder.size() || compared > partner.folder.size()) return false;
    return std::equal(image.folder.end() - compared, image.folder.end(), partner.folder.end() - compared);
}

// How well a file's name names an image; a better match comes first.
enum class NameMatch { WholeName, Stem, Prefix };

struct Claim {
    bool namesAnImage = false;          // the name matched an image, whatever its folder
    std::vector<std::size_t> records;   // the images it may belong to: one name, their folders fit
    NameMatch match = NameMatch::Prefix;
};

// The images of a series by file name and by stem, so that each partner file is matched at once.
class ImageNameIndex {
public:
    explicit ImageNameIndex(const std::vector<ImageRecord>& records)
    {
        QStringList images;
        for (const ImageRecord& record : records) images.append(record.img_fn);
        places_ = placesOf(images);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const QString name = QFileInfo(records[i].img_fn).fileName();
            const QString stem = _base_name(records[i].img_fn);
            byFileName_[name].push_back(i);
            byStem_[stem].push_back(i);
            byEither_[name].push_back(i);
            if (stem != name) byEither_[stem].push_back(i);
        }
    }

    // The images the file called `name` (its stem, or a label-map file's base) at `place` may
    // belong to: the first name that matches an image in a fitting folder decides.
    Claim claimOf(const QString& name, const Place& place) const
    {
        Claim claim;
        const auto consider = [&](const QHash<QString, std::vector<std::size_t>>& index, const QString& key,
                                  NameMatch match) {
            const auto found = index.constFind(key);
            if (found == index.cend()) return false;
            claim.namesAnImage = true;
            claim.match = match;
            std::copy_if(found->begin(), found->end(), std::back_inserter(claim.records),
                         [&](std::size_t i) { return sameRelativeFolder(places_[i], place); });
            return !claim.records.empty();
        };
        if (consider(byFileName_, name, NameMatch::WholeName) || consider(byStem_, name, NameMatch::Stem))
            return claim;
        static const QString separators = QStringLiteral("_-. ");
        for (qsizetype end = name.size() - 1; end > 0; --end)
            if (separators.contains(name.at(end)) && consider(byEither_, name.left(end), NameMatch::Prefix))
                return claim;
        return claim;
    }

private:
    std::vector<Place> places_;
    QHash<QString, std::vector<std::size_t>> byFileName_, byStem_, byEither_;
};

// A given list of partner files of one kind.
struct PartnerList {
    QString title;                  // "Label-map", "Reference 1"
    QString ImageRecord::*slot;
    bool labelMaps = false;         // names read as label-map names; files no name can pair refuse the load
};

QString nameOf(const QString& path, bool labelMap)
{
    if (labelMap)
        if (const std::optional<QString> base = labelMapBaseOfFile(path)) return *base;
    return _base_name(path);
}

// "a.tiff, b.tiff, c.tiff and 4 more": enough names to find the files, short enough for a status bar.
QString someNames(const QStringList& names)
{
    constexpr qsizetype named = 3;
    QString text = names.mid(0, named).join(QStringLiteral(", "));
    if (names.size() > named) text += QStringLiteral(" and %1 more").arg(names.size() - named);
    return text;
}

void pairByPosition(const QStringList& partners, const PartnerList& list, PairedSeries& series)
{
    QStringList ordered = partners;
    std::stable_sort(ordered.begin(), ordered.end(), core::py::codePointLess);
    for (qsizetype i = 0; i < ordered.size(); ++i) series.records[static_cast<std::size_t>(i)].*list.slot = ordered.at(i);
    series.mismatches.append(
        QStringLiteral("%1 files paired by position: no file name matches an image.").arg(list.title));
}

void pairByName(QStringList partners, const PartnerList& list, PairedSeries& series)
{
    partners.removeAll(QString());
    partners.removeDuplicates();
    if (partners.isEmpty()) return;
    std::vector<ImageRecord>& records = series.records;
    const ImageNameIndex index(records);
    const std::vector<Place> places = placesOf(partners);

    // Each image takes its best-named file; two files of the same rank leave it none.
    struct Best {
        NameMatch match;
        std::vector<qsizetype> partners;
    };
    std::vector<std::optional<Best>> best(records.size());
    bool namesTell = false;
    for (qsizetype j = 0; j < partners.size(); ++j) {
        const Claim claim = index.claimOf(nameOf(partners.at(j), list.labelMaps), places[static_cast<std::size_t>(j)]);
        namesTell = namesTell || claim.namesAnImage;
        if (claim.records.size() != 1) continue;   // none, or two images could own it
        std::optional<Best>& image = best[claim.records.front()];
        if (!image || claim.match < image->match) image = Best{claim.match, {j}};
        else if (claim.match == image->match) image->partners.push_back(j);
    }

    if (!namesTell) {
        if (partners.size() == static_cast<qsizetype>(records.size())) {
            pairByPosition(partners, list, series);
            return;
        }
        if (list.labelMaps) {
            series.refusal = QStringLiteral("The label-map file names match none of the images, and %1 images and %2 "
                                            "label-map files cannot be paired by position. Nothing was loaded.")
                                 .arg(records.size())
                                 .arg(partners.size());
            return;
        }
    }
    std::vector<bool> paired(static_cast<std::size_t>(partners.size()), false);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!best[i] || best[i]->partners.size() != 1) continue;
        const qsizetype j = best[i]->partners.front();
        records[i].*list.slot = partners.at(j);
        paired[static_cast<std::size_t>(j)] = true;
    }
    QStringList unpaired;
    for (qsizetype j = 0; j < partners.size(); ++j) {
        if (paired[static_cast<std::size_t>(j)]) continue;
        const Place& place = places[static_cast<std::size_t>(j)];
        QStringList shown = place.folder.mid(place.folder.size() - place.depth);
        shown.append(QFileInfo(partners.at(j)).fileName());
        unpaired.append(shown.join(QLatin1Char('/')));
    }
    if (!unpaired.isEmpty())
        series.mismatches.append(QStringLiteral("%1 files paired with no image (%2 of %3): %4.")
                                     .arg(list.title)
                                     .arg(unpaired.size())
                                     .arg(partners.size())
                                     .arg(someNames(unpaired)));
}

}  // namespace

PairedSeries pairSeriesLists(const SeriesLists& lists)
{
    PairedSeries series;
    const qsizetype given = lists.images.size();
    std::array<std::optional<QStringList>, 3> references = lists.references;
    std::array<bool, 3> referencesByPosition{};
    for (std::size_t k = 0; k < references.size(); ++k) {
        if (references[k] && references[k]->isEmpty()) references[k].reset();
        series.referencesGiven[k] = references[k].has_value();
        referencesByPosition[k] = references[k] && lists.referencePairing[k] == PartnerPairing::ByPosition;
        if (referencesByPosition[k]) {
            const QString text = lengthMismatch(QStringLiteral("Reference %1").arg(k + 1), references[k]->size(), given);
            if (!text.isEmpty()) series.mismatches.append(text);
        }
    }
    std::optional<QStringList> maps = lists.labelMaps;
    if (maps && maps->isEmpty()) maps.reset();
    const bool mapsByPosition = maps && lists.labelMapPairing == PartnerPairing::ByPosition;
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
        if (seen.contains(entry) || !isSeriesImageFile(entry, lists.imageFiles)) continue;
        seen.insert(entry);
        ImageRecord record;
        record.img_fn = entry;
        if (referencesByPosition[0]) record.ref1_fn = entryAt(references[0], i);
        if (referencesByPosition[1]) record.ref2_fn = entryAt(references[1], i);
        if (referencesByPosition[2]) record.ref3_fn = entryAt(references[2], i);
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
    if (series.records.empty()) return series;

    QString ImageRecord::*const referenceSlots[] = {&ImageRecord::ref1_fn, &ImageRecord::ref2_fn, &ImageRecord::ref3_fn};
    for (std::size_t k = 0; k < references.size(); ++k)
        if (references[k] && !referencesByPosition[k])
            pairByName(*references[k], {QStringLiteral("Reference %1").arg(k + 1), referenceSlots[k]}, series);
    if (maps && !mapsByPosition) pairByName(*maps, {QStringLiteral("Label-map"), &ImageRecord::mask_fn, true}, series);
    return series;
}

}  // namespace tessary
