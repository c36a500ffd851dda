/*
 * Merges two versions of an image's maps and notes against their common base. The window's maps
 * are walked first and so lead the order of the result; the maps that only the other side has
 * follow. Conflicts are found the same way under each choice, which decides only what is written.
 * For KeepBoth the other versions wait in a separate mapping until the names in use are known.
 */
#include "maps/LabelMapMerge.h"

#include <opencv2/core.hpp>

#include <optional>

namespace tessary {

namespace {

// Shape and type are compared first, because OpenCV cannot compare matrices of different sizes
// pixel by pixel.
bool equalMaps(const core::NdArray& a, const core::NdArray& b)
{
    return a.shape() == b.shape() && a.dtype() == b.dtype() && cv::countNonZero(a.asMat() != b.asMat()) == 0;
}

// The pixel merge of one map present on both sides.
core::NdArray mergePixels(const std::optional<core::NdArray>& base, const core::NdArray& mine, const core::NdArray& theirs,
                          MergeChoice choice, std::int64_t& conflicts)
{
    const cv::Mat m = mine.asMat();
    const cv::Mat t = theirs.asMat();
    const cv::Mat b = base ? base->asMat() : cv::Mat::zeros(m.size(), m.type());
    const cv::Mat mineChanged = m != b;
    const cv::Mat theirsChanged = t != b;
    // With base 0, mine 2 and theirs 3 the pixel is a conflict; if both are 2 it is not, though
    // both changed. With base 5, mine 5 and theirs 0 only theirs changed, so the erase is taken.
    const cv::Mat conflict = mineChanged & theirsChanged & (m != t);
    conflicts += cv::countNonZero(conflict);
    // The copy keeps the window's own map unwritten. The matrix over it must already have the size
    // and type of theirs, else copyTo would allocate a new buffer and the result would miss the
    // pixels.
    core::NdArray result = mine.copy();
    cv::Mat r = result.asMat();
    t.copyTo(r, theirsChanged & ~mineChanged);
    if (choice == MergeChoice::TakeTheirs) t.copyTo(r, conflict);
    return result;
}

}  // namespace

// Compares maps by position, so the size test must come first to keep the index valid in both.
bool sameLabels(const LabelMapVersion& a, const LabelMapVersion& b)
{
    if (a.notes != b.notes || a.maps.size() != b.maps.size()) return false;
    for (std::size_t i = 0; i < a.maps.size(); ++i)
        if (a.maps.at(i).first != b.maps.at(i).first || !equalMaps(a.maps.at(i).second, b.maps.at(i).second)) return false;
    return true;
}

LabelMapMerge mergeLabelMaps(const LabelMapVersion& base, const LabelMapVersion& mine, const LabelMapVersion& theirs,
                             MergeChoice choice)
{
    LabelMapMerge merge;
    core::LabelMapDict& out = merge.merged.maps;
    core::LabelMapDict bothKept;   // the other version of conflicting maps, for KeepBoth
    // None stands for a map the base never had, which tells a new map from one that a side
    // removed.
    const auto baseOf = [&](const QString& name) -> std::optional<core::NdArray> {
        const core::NdArray* map = base.maps.find(name);
        return map ? std::optional(*map) : std::nullopt;
    };
    for (const auto& [name, mineMap] : mine.maps) {
        const std::optional<core::NdArray> baseMap = baseOf(name);
        if (const core::NdArray* theirsMap = theirs.maps.find(name)) {
            std::int64_t conflicts = 0;
            out.append(name, mergePixels(baseMap, mineMap, *theirsMap, choice, conflicts));
            if (conflicts == 0) continue;
            merge.conflictPixels += conflicts;
            merge.conflictMaps.append(name);
            if (choice == MergeChoice::KeepBoth) bothKept.append(name, *theirsMap);
            continue;
        }
        // Theirs has no such map: they removed it, or it is new here.
        if (!baseMap || !equalMaps(*baseMap, mineMap)) {
            if (baseMap) merge.conflictMaps.append(name);   // removed there, changed here
            // A map new here is kept under each choice. One changed here and removed there goes
            // only with TakeTheirs; one unchanged here never gets this far and stays removed.
            if (!baseMap || choice != MergeChoice::TakeTheirs) out.append(name, mineMap);
        }
    }
    for (const auto& [name, theirsMap] : theirs.maps) {
        if (mine.maps.contains(name)) continue;
        const std::optional<core::NdArray> baseMap = baseOf(name);
        // Removed here and unchanged there: it stays removed.
        if (baseMap && equalMaps(*baseMap, theirsMap)) continue;
        if (baseMap) merge.conflictMaps.append(name);   // removed here, changed there
        // With KeepBoth the map returns under its own name, as the window has no version to set
        // beside it.
        if (!baseMap || choice != MergeChoice::KeepMine) out.append(name, theirsMap);
    }
    if (choice == MergeChoice::KeepBoth)
        for (const auto& [name, map] : bothKept) {
            QString candidate = name;
            // Each try starts from the original name: if "a" and "a_1" are taken, the next is
            // "a_2", not "a_1_1".
            for (int suffix = 1; out.contains(candidate); ++suffix) candidate = name + QLatin1Char('_') + QString::number(suffix);
            out.append(candidate, map);
        }
    // An image always keeps one map.
    if (out.empty()) out.append(mine.maps.empty() ? theirs.maps.at(0).first : mine.maps.at(0).first,
                                mine.maps.empty() ? theirs.maps.at(0).second : mine.maps.at(0).second);

    const bool mineNotesChanged = mine.notes != base.notes;
    const bool theirsNotesChanged = theirs.notes != base.notes;
    merge.notesConflict = mineNotesChanged && theirsNotesChanged && mine.notes != theirs.notes;
    if (!merge.notesConflict)
        merge.merged.notes = theirsNotesChanged ? theirs.notes : mine.notes;
    else if (choice == MergeChoice::TakeTheirs)
        merge.merged.notes = theirs.notes;
    else if (choice == MergeChoice::KeepBoth)
        merge.merged.notes = mine.notes + QLatin1Char('\n') + theirs.notes;
    else
        merge.merged.notes = mine.notes;
    return merge;
}

}  // namespace tessary
