#pragma once
// A series keeps, per image, its paths, notes and marks always, but its decoded image, references
// and label maps only within a memory budget. Beyond it, the sets shown least recently give their
// pixels back (releaseDecodedSet) and are read again from their files when needed (adoptRereadSet).
//
// The user's labels come first: a set whose maps hold unsaved changes is never given back, and a
// set read again never replaces maps that are still held. A map without unsaved changes equals its
// file on disk, so it may be dropped and read again like the image.

#include "series/ImageRecord.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace tessary {

// The bytes a record's decoded part holds (a reference that is the image itself counts once).
std::int64_t decodedBytes(const ImageRecord& record);

// Gives back the decoded image, references and maps of a loaded record; its paths, notes and marks
// stay. Refused (false) for a record whose maps or notes hold unsaved changes, one not read yet, and
// one already given back.
bool releaseDecodedSet(ImageRecord& record);

// Fills a record whose pixels were given back from `reread`, a fresh read of its files
// (readImageSet): the image and references, and the maps only when the record holds none. Its notes
// and marks stay as they were, so a read again reports nothing new about files already judged;
// only a label-map file that has become unreadable since is marked so (a save then keeps it aside).
// False, with the record untouched, when `reread` is another image's or its image could not be read
// this time.
bool adoptRereadSet(ImageRecord& record, ImageRecord reread);

// The budget for decoded sets: TESSARY_CACHE_MB (megabytes) when set to a positive number,
// otherwise a quarter of physical memory and at least 1 GB.
std::int64_t decodedSetBudgetBytes();

// Which sets were shown last, and the budget they share.
class DecodedSetStore {
public:
    DecodedSetStore();

    std::int64_t budgetBytes() const { return budget_; }
    // Also bounds the given-back blocks kept for reuse (inFlightBytes).
    void setBudgetBytes(std::int64_t bytes);
    // Besides the budget, the memory of sets on their way: an eighth of it holds the sets decoded
    // ahead of delivery, and as much the blocks of given-back sets that those reads take.
    std::int64_t inFlightBytes() const { return std::max<std::int64_t>(budget_, 0) / 8; }

    // A new series of `count` images, none shown yet.
    void reset(std::size_t count);
    // Image `index` is on screen now: it is the last to give its pixels back.
    void noteShown(int index);

    // Gives back the pixels of sets until the decoded sets of `records` fit the budget: first those
    // shown longest ago (never shown: first of all), and among equals those farthest from `anchor`.
    // The sets in `keep` (the one shown and its neighbours) keep theirs, and so does every set with
    // unsaved changes, even when the budget cannot be met without them. Returns the indices given back.
    std::vector<int> fit(std::vector<ImageRecord>& records, int anchor, const std::set<int>& keep);

private:
    std::int64_t budget_ = 0;
    std::uint64_t clock_ = 0;
    std::vector<std::uint64_t> lastShown_;   // 0: never shown
};

}  // namespace tessary
