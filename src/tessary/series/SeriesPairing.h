#pragma once
// Turning the lists a series is given as (images, up to three reference lists, label-map files)
// into one record per image. Each image entry takes its reference and label-map entries with it
// from the moment the lists are read; only then are entries that name no supported image dropped,
// folders expanded and the images sorted, so no step can move one image's files to another.

#include "series/ImageRecord.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace tessary {

// How given label-map files find their images.
enum class LabelMapPairing {
    ByPosition,   // entry i belongs to image entry i (a list file: its writer chose the order)
    ByName,       // each file belongs to the image whose name it carries (a folder scan, a file selection)
};

struct SeriesLists {
    QStringList images;                                    // files or folders, in the order given
    std::array<std::optional<QStringList>, 3> references;  // none or empty: no references
    std::optional<QStringList> labelMaps;                  // none or empty: none given
    LabelMapPairing labelMapPairing = LabelMapPairing::ByPosition;
};

struct PairedSeries {
    // The supported images, each path once, sorted by code point, with their references and
    // label-map files ("" for none). An image of a folder that was given as an image entry has no
    // partners.
    std::vector<ImageRecord> records;
    std::array<bool, 3> referencesGiven{};
    // One text per list whose entries did not all match an image (padded, cut or unmatched).
    QStringList mismatches;
    // Not empty when the label maps cannot be paired at all: the load must not go ahead.
    QString refusal;
};

// Positional lists shorter than the image list are padded with "", longer ones cut. By name, a
// label-map file belongs to the image whose file name or stem it carries (see labelMapBaseOfFile);
// when two images could own it, the one in the file's own or mirrored folder does. When no file
// carries any image's name, the files pair with the images by position (both in code-point order)
// if there are as many of each, else the load is refused.
PairedSeries pairSeriesLists(const SeriesLists& lists);

}  // namespace tessary
