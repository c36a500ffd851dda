#pragma once
// One image of a series and everything that belongs to it: where its files are, what was read from
// them, and what has happened to its labels since. The window holds one record per image in one
// list, so an image's reference, label maps and notes can never drift to another image.

#include "core/LabelMapDict.h"
#include "core/NdArray.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace tessary {

struct ImageRecord {
    // ---- sources ("" for none) ----
    // A workspace image has its workspace name here instead of a path.
    QString img_fn;
    QString ref1_fn, ref2_fn, ref3_fn;
    QString mask_fn;   // the label-map file the maps are read from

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

    // ---- marks ----
    bool unsaved_changes = false;   // maps or notes changed since they were read or last saved

    // The decoded image, references and maps were given back to keep the series within its memory
    // budget (see DecodedSetStore): the paths, notes and marks above stay, and the set is read
    // again from its files before it is shown. Never while the maps hold unsaved changes.
    bool pixels_released = false;

    bool readFailed() const { return loaded && !load_failure.isEmpty(); }
    // Loaded and readable (its pixels may have been given back meanwhile).
    bool usable() const { return loaded && load_failure.isEmpty(); }
    // Loaded, readable and decoded: the record can be shown, edited and saved.
    bool decodedAndUsable() const { return usable() && !pixels_released; }
};

}  // namespace tessary

Q_DECLARE_METATYPE(tessary::ImageRecord)
