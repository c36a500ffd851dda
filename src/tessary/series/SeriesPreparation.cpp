/*
 * Runs pairing, common folder and label-map search in sequence, each step working on the image
 * paths the pairing left.
 */
#include "series/SeriesPreparation.h"

#include "series/ImageSeriesPaths.h"
#include "series/LabelMapNaming.h"

namespace tessary {

PreparedSeries prepareSeries(const SeriesLists& lists, const std::optional<LabelMapSearch>& search,
                             const std::atomic_bool* cancelled)
{
    PreparedSeries prepared;
    prepared.paired = pairSeriesLists(lists);
    // A refused pairing still carries its records, so refusal must be tested apart from emptiness.
    if (!prepared.paired.refusal.isEmpty() || prepared.paired.records.empty()) return prepared;
    for (const ImageRecord& record : prepared.paired.records) prepared.images.append(record.img_fn);
    prepared.root = _common_folder(prepared.images);
    // The flag is read once, here: set later, it does not interrupt the search.
    if (!search || (cancelled && cancelled->load())) return prepared;
    prepared.search = *search;
    prepared.discovered = discoverLabelMapFiles(prepared.images, *search, &prepared.unassigned);
    return prepared;
}

}  // namespace tessary
