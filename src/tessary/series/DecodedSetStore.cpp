/*
 * Holds the decoded pixels of a series to a byte budget. fit() adds up what the records hold,
 * ranks those that may be released by when they were last shown, and empties them until the total
 * fits. A record's pixels_released flag carries its state: releaseDecodedSet sets it, decodedBytes
 * then counts the record as zero, and adoptRereadSet refills the record and clears it. The store
 * keeps no records itself, only the budget and one showing stamp per index, so reset() is due
 * whenever the indices come to mean other images.
 */
#include "series/DecodedSetStore.h"

#include "core/PixelBuffers.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace tessary {

namespace {

constexpr std::int64_t kMegabyte = 1024 * 1024;
constexpr std::int64_t kMinimumBudget = 1024 * kMegabyte;

std::int64_t physicalMemoryBytes()
{
#if defined(Q_OS_UNIX)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure. The product is widened first, since long may have 32 bits.
    if (pages > 0 && pageSize > 0) return static_cast<std::int64_t>(pages) * pageSize;
#endif
    // Without an answer, 4 GiB is assumed, so that the quarter taken by decodedSetBudgetBytes
    // comes to exactly the 1 GiB minimum.
    return 4 * kMinimumBudget;
}

}  // namespace

std::int64_t decodedBytes(const ImageRecord& record)
{
    if (!record.loaded || record.pixels_released) return 0;
    auto bytes = static_cast<std::int64_t>(record.img.nbytes());
    for (const std::optional<core::NdArray>* reference : {&record.ref1, &record.ref2, &record.ref3})
        if (*reference && !(*reference)->sharesBufferWith(record.img)) bytes += static_cast<std::int64_t>((*reference)->nbytes());
    for (const auto& [name, map] : record.mask) bytes += static_cast<std::int64_t>(map.nbytes());
    return bytes;
}

bool releaseDecodedSet(ImageRecord& record)
{
    // Maps with unsaved changes exist only in memory, so dropping them here would lose the user's
    // work.
    if (!record.loaded || record.pixels_released || record.unsaved_changes) return false;
    record.img = core::NdArray();
    record.ref1.reset();
    record.ref2.reset();
    record.ref3.reset();
    record.mask = core::LabelMapDict();
    record.pixels_released = true;
    return true;
}

bool adoptRereadSet(ImageRecord& record, ImageRecord reread)
{
    // Every refusal comes before the first assignment, which is what leaves the record untouched
    // on false.
    if (!record.pixels_released || reread.img_fn != record.img_fn || !reread.load_failure.isEmpty()) return false;
    record.img = std::move(reread.img);
    record.ref1 = std::move(reread.ref1);
    record.ref2 = std::move(reread.ref2);
    record.ref3 = std::move(reread.ref3);
    record.fingerprint = reread.fingerprint;
    // Held maps are the user's (a released set never holds any; this keeps it so if that changes).
    if (record.mask.empty() && !record.unsaved_changes) {
        record.mask = std::move(reread.mask);
        // The file the maps now come from, as it is now: a save compares against this.
        record.mask_fn = reread.mask_fn;
        record.mask_state = reread.mask_state;
        record.label_file_note = reread.label_file_note;
    }
    if (record.label_file_problem.isEmpty()) record.label_file_problem = reread.label_file_problem;
    record.pixels_released = false;
    return true;
}

std::int64_t decodedSetBudgetBytes()
{
    bool ok = false;
    const qint64 megabytes = qEnvironmentVariable("TESSARY_CACHE_MB").trimmed().toLongLong(&ok);
    // A value of 512 gives 536870912 bytes. Unset, not a number, zero or negative falls through to
    // the memory rule: 16 GiB of memory gives 4 GiB, 2 GiB gives the 1 GiB minimum.
    if (ok && megabytes > 0) return megabytes * kMegabyte;
    return std::max(kMinimumBudget, physicalMemoryBytes() / 4);
}

DecodedSetStore::DecodedSetStore()
{
    setBudgetBytes(decodedSetBudgetBytes());
}

void DecodedSetStore::setBudgetBytes(std::int64_t bytes)
{
    // Set first, because inFlightBytes() below is computed from it.
    budget_ = bytes;
    // The sets given back while a series is read are the memory the next sets decode into.
    core::pixel_buffers::setKeptLimit(static_cast<std::size_t>(inFlightBytes()));
}

void DecodedSetStore::reset(std::size_t count)
{
    lastShown_.assign(count, 0);
    clock_ = 0;
}

void DecodedSetStore::noteShown(int index)
{
    if (index < 0) return;
    if (static_cast<std::size_t>(index) >= lastShown_.size()) lastShown_.resize(static_cast<std::size_t>(index) + 1, 0);
    // Incremented before use, so the first stamp is 1 and 0 keeps meaning never shown.
    lastShown_[static_cast<std::size_t>(index)] = ++clock_;
}

std::vector<int> DecodedSetStore::fit(std::vector<ImageRecord>& records, int anchor, const std::set<int>& keep)
{
    std::vector<int> released;
    std::int64_t total = 0;
    for (const ImageRecord& record : records) total += decodedBytes(record);
    if (total <= budget_) return released;

    // The sort looks stamps up by record index, so there must be one for each record.
    if (lastShown_.size() < records.size()) lastShown_.resize(records.size(), 0);
    std::vector<int> candidates;
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const ImageRecord& record = records[static_cast<std::size_t>(i)];
        if (!keep.contains(i) && record.loaded && !record.pixels_released && !record.unsaved_changes) candidates.push_back(i);
    }
    auto distance = [anchor](int i) { return std::abs(i - anchor); };
    std::sort(candidates.begin(), candidates.end(), [&](int a, int b) {
        // With anchor 10, stamps of 0 for sets 3, 8 and 12 and 5 for set 9, the order is 3
        // (distance 7), 12, 8 (both 2, higher index first), then 9.
        const auto shownA = lastShown_[static_cast<std::size_t>(a)], shownB = lastShown_[static_cast<std::size_t>(b)];
        if (shownA != shownB) return shownA < shownB;
        if (distance(a) != distance(b)) return distance(a) > distance(b);
        return a > b;
    });
    for (int i : candidates) {
        if (total <= budget_) break;
        ImageRecord& record = records[static_cast<std::size_t>(i)];
        // Measured before the release, after which the record counts as zero.
        const std::int64_t bytes = decodedBytes(record);
        if (releaseDecodedSet(record)) {
            total -= bytes;
            released.push_back(i);
        }
    }
    return released;
}

}  // namespace tessary
