#pragma once
// Preparing a series before the window takes it: its lists paired into records, its common folder,
// and the label-map files of the images given none. None of it touches the window, so a dropped
// folder's series is prepared on the thread that walked it and the GUI thread only installs it.

#include "series/LabelMapDiscovery.h"
#include "series/SeriesPairing.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace tessary {

struct PreparedSeries {
    PairedSeries paired;
    QStringList images;  // the records' image paths, in order
    QString root;        // the images' common folder; "" when refused or empty
    // The label-map files found for each image (newest first), and what the search was done with;
    // none when discovery is left to the model.
    std::optional<std::vector<QStringList>> discovered;
    std::vector<QStringList> unassigned;   // each image's files no copy could be told its own of
    LabelMapSearch search;
};

// Pairs `lists`; then, unless refused or empty, finds the common folder (throws core::ValueError for
// absolute and relative images mixed) and, with a `search`, discovers label-map files. Stops early,
// leaving discovery undone, once `cancelled` is set.
PreparedSeries prepareSeries(const SeriesLists& lists, const std::optional<LabelMapSearch>& search,
                             const std::atomic_bool* cancelled = nullptr);

}  // namespace tessary
