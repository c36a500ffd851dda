#pragma once
// Reading one image set (the image, its references and its label maps) into its record. The first
// set of a series is read this way on the GUI thread, the others on the loader thread; one set that
// cannot be read never stops the others.

#include "series/ImageRecord.h"

#include "core/LabelMapDict.h"
#include "core/NdArray.h"

#include <QString>

#include <functional>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessary {

// How the files of a set are read. Both throw (with the reason as text) when a file cannot be read.
struct ImageSetReaders {
    std::function<core::NdArray(const QString& path)> readImage;
    struct LabelMaps {
        std::optional<core::LabelMapDict> maps;   // none: no label-map data
        QString notes;
        std::optional<host::records::ImageIdentity> image;   // the image the file records, if any
        // The file was read by other means than the program's checks (a damaged file of ours that a
        // loader function read anyway): a save never replaces it without keeping a copy first.
        bool keepACopyBeforeSaving = false;
        std::vector<std::uint64_t> versions;   // the saved versions the file's labels grew from (LabelMapLineage)
    };
    // Called also with "" (no label-map file); custom loaders may give maps for it.
    std::function<LabelMaps(const QString& path)> readLabelMaps;
    // Several sets may be read at once on threads of their own (the host's readers); a loader
    // function runs on the loader's own thread, where stopping the loader can interrupt it.
    bool concurrent = false;
    // The label maps are read by a loader function: the GUI thread never reads them itself (it would
    // wait for the user's script), it has the set read again off it.
    bool labelMapsThroughLoader = false;
};

// The host's file readers (the label maps read with `appName` as the application name).
ImageSetReaders hostImageSetReaders(const QString& appName = {});

// Fills the read part of `record` from its paths and marks it loaded, the image's fingerprint
// included; never throws.
// - An image that cannot be read: `load_failure` says why, the image is a 512 x 512 placeholder
//   of zeros with a "Default" map, and its label-map file is not read.
// - A reference without a file, or one that cannot be read, is the image itself (same buffer).
// - A label-map file that exists but cannot be read, holds no label maps, or holds maps that do
//   not fit the image: `label_file_problem` says why; the maps that do not fit are zero maps.
void readImageSet(ImageRecord& record, const ImageSetReaders& readers);

// Reads the label maps and notes of a record whose image is read, as readImageSet does: from the
// first of its candidate files (else its `mask_fn`) that does not record another image, which
// becomes its `mask_fn`; files passed over are named in `label_file_note`, and a file that cannot be
// read in `label_file_problem`. Never throws.
void readLabelMapsOf(ImageRecord& record, const ImageSetReaders& readers);

}  // namespace tessary
