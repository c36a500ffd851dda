#pragma once
// One image of a series and everything that belongs to it: where its files are, what was read from
// them, and what has happened to its labels since. The window holds one record per image in one
// list, so an image's reference, label maps and notes can never drift to another image.

#include "series/LabelMapFileState.h"
#include "maps/LabelMapMerge.h"

#include "core/LabelMapDict.h"
#include "core/NdArray.h"
#include "host/fileio/FileIORecords.h"
#include "host/plot/LabelEdit.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tessary {

struct ImageRecord {
    // ---- sources ("" for none) ----
    // A workspace image has its workspace name here instead of a path.
    QString img_fn;
    QString ref1_fn, ref2_fn, ref3_fn;
    QString mask_fn;   // the label-map file the maps are read from
    QString given_mask_fn;   // the label-map file the series was given for this image ("" for none)
    // The label-map files that may hold this image's maps, newest first (a given one among them):
    // the first that does not record another image is read.
    QStringList mask_candidates;
    // Where a chosen save folder keeps this image's labels ("" without one): named in the note when
    // nothing was found there.
    QString searched_place;
    // Files of copies of this image elsewhere under the save folder, none of which could be told to
    // be its own: named in the note, read only when the user loads one.
    QStringList unassigned_label_files;

    // ---- what was read (meaningful once `loaded`) ----
    bool loaded = false;
    core::NdArray img;
    std::optional<core::NdArray> ref1, ref2, ref3;
    core::LabelMapDict mask;
    QString notes;
    // Why the set could not be read ("" when it was): `img` is then only a placeholder, nothing of
    // it is shown as if it were the image, and no label-map file is written for it.
    QString load_failure;
    // Why the existing label-map file could not be read (damaged, refused, or its maps did not fit
    // the image); "" when it was read or there is none. The maps are then empty stand-ins.
    QString label_file_problem;
    // What the status bar says of the label-map file chosen: files passed over because they hold
    // another image's labels, or a saved file used in place of an older given one. "" for nothing.
    QString label_file_note;
    // The fingerprint of the decoded image (core::pixelFingerprint), taken when it was read.
    std::optional<std::uint64_t> fingerprint;
    // `mask_fn` as it was when the maps were read from it or last written to it; none when there is
    // no such file, or it could not be read.
    std::optional<LabelMapFileState> mask_state;

    // ---- what the labels grew from ----
    // The maps and notes as last read from or written to a file, kept from the first change since:
    // the common version a save reconciles another window's changes against. Nothing is copied for
    // it: it holds the buffers as they were (which edits change in place) and the edits made since,
    // whose replaced pixels give the earlier pixels back (labelsAsRead). None while nothing changed
    // (the maps and notes themselves are that version then).
    struct ReadLabels {
        core::LabelMapDict maps;   // the image's buffers, shared
        QString notes;
        std::vector<std::pair<core::NdArray, host::LabelEdit>> edits;   // the edited buffer and the edit, in order
        std::size_t editBytes = 0;
        bool lost = false;   // a change came without the pixels it replaced: the version is unknown
    };
    std::optional<ReadLabels> read_labels;
    // The saved versions the labels grew from, oldest first, the one read or last written last
    // (LabelMapLineage); empty when the file read recorded none.
    std::vector<std::uint64_t> label_versions;
    // Label-map files as this window read or wrote them: one still so holds nothing the window has
    // not taken in, and a save replaces it as it is.
    std::vector<LabelMapFileState> seen_files;

    // ---- marks ----
    bool unsaved_changes = false;   // maps or notes changed since they were read or last saved

    // The decoded image, references and maps were given back to keep the series within its memory
    // budget (see DecodedSetStore): the paths, notes and marks above stay, and the set is read
    // again from its files before it is shown. Never while the maps hold unsaved changes.
    bool pixels_released = false;

    // The labels as they were last read or written (see read_labels); none when that is unknown.
    std::optional<LabelMapVersion> labelsAsRead() const;

    // The image as a label-map file records it; none before the image is read.
    std::optional<host::records::ImageIdentity> identity() const;

    bool readFailed() const { return loaded && !load_failure.isEmpty(); }
    // Loaded and readable (its pixels may have been given back meanwhile).
    bool usable() const { return loaded && load_failure.isEmpty(); }
    // Loaded, readable and decoded: the record can be shown, edited and saved.
    bool decodedAndUsable() const { return usable() && !pixels_released; }
};

}  // namespace tessary

Q_DECLARE_METATYPE(tessary::ImageRecord)
