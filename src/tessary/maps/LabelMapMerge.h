#pragma once
// Reconciling two versions of one image's label maps that grew apart from a common one: the maps the
// window read (or last wrote), the window's maps now ("mine"), and what another window or program
// saved meanwhile ("theirs"). A pixel changed on one side only takes that side's value, an erase
// included; a pixel both sides changed to different values is a conflict, settled by a choice.
// Maps are matched by name; a map missing from the common version counts as all zeros.

#include "core/LabelMapDict.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tessary {

// One image's labels as a file holds them.
struct LabelMapVersion {
    core::LabelMapDict maps;
    QString notes;
};

// How conflicts are settled.
enum class MergeChoice {
    KeepMine,     // conflicting pixels, maps and notes take the window's version
    TakeTheirs,   // they take the other version
    KeepBoth,     // the window's version, and the other version of each conflicting map under a free name
};

struct LabelMapMerge {
    LabelMapVersion merged;        // conflicts settled by the choice the merge was made with
    std::int64_t conflictPixels = 0;
    QStringList conflictMaps;      // maps with conflicting pixels, or changed on one side and removed on the other
    bool notesConflict = false;
    bool hasConflicts() const { return conflictPixels > 0 || !conflictMaps.isEmpty() || notesConflict; }
};

// All maps must be 8-bit and of one spatial shape (the image's).
LabelMapMerge mergeLabelMaps(const LabelMapVersion& base, const LabelMapVersion& mine, const LabelMapVersion& theirs,
                             MergeChoice choice = MergeChoice::KeepMine);

// Same names, in the same order, with equal pixels, and equal notes.
bool sameLabels(const LabelMapVersion& a, const LabelMapVersion& b);

}  // namespace tessary
