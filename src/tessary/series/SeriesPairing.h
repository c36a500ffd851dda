#pragma once
// Turning the lists a series is given as (images, up to three reference lists, label-map files)
// into one record per image. Each image entry takes its reference and label-map entries with it
// from the moment the lists are read; only then are entries that name no supported image dropped,
// folders expanded and the images sorted, so no step can move one image's files to another.

#include "series/ImageRecord.h"
#include "series/ImageSeriesPaths.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace tessary {

// How given reference or label-map files find their images.
enum class PartnerPairing {
    ByPosition,   // entry i belongs to image entry i (a list file: its writer chose the order)
    ByName,       // each file belongs to the image whose name it carries (a folder scan, a file selection)
};
// The window's loading entry names the label maps' pairing by this name.
using LabelMapPairing = PartnerPairing;

struct SeriesLists {
    QStringList images;                                    // files or folders, in the order given
    std::array<std::optional<QStringList>, 3> references;  // none or empty: no references
    std::optional<QStringList> labelMaps;                  // none or empty: none given
    LabelMapPairing labelMapPairing = PartnerPairing::ByPosition;
    std::array<PartnerPairing, 3> referencePairing{PartnerPairing::ByPosition, PartnerPairing::ByPosition,
                                                   PartnerPairing::ByPosition};
    ImageFileRule imageFiles = ImageFileRule::BuiltInReaders;  // which image files given by name are taken
};

struct PairedSeries {
    // The supported images, each path once, sorted by code point, with their references and
    // label-map files ("" for none). An image of a folder that was given as an image entry has no
    // partners by position.
    std::vector<ImageRecord> records;
    std::array<bool, 3> referencesGiven{};
    // One text per list whose entries did not all find an image (padded, cut, or files named that
    // paired with none), or that was paired by position for want of names.
    QStringList mismatches;
    // Not empty when the label maps cannot be paired at all: the load must not go ahead.
    QString refusal;
};

// Positional lists shorter than the image list are padded with "", longer ones cut.
// By name, a file belongs to the image whose name it carries: the image's file name or stem (for a
// label-map file the base labelMapBaseOfFile reads, else its stem), else the longest image stem
// that, followed by one of "_", "-", "." or " ", begins the file's stem ("ct_1" takes "ct_1_mask",
// never "ct_10_mask"). Below the common folder of its list, a file pairs only with an image in the
// same subfolder below the images' common folder (or beside the image). A file two images could
// own goes to neither, and so do files of equal rank for one image; the files paired with no image
// are named in `mismatches`. When no file carries any image's name, the files pair with the images
// by position (both in code-point order) if there are as many of each, saying so in `mismatches`;
// else label maps refuse the load and references pair with none.
PairedSeries pairSeriesLists(const SeriesLists& lists);

}  // namespace tessary
