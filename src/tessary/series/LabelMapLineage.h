#pragma once
// Which saved versions of an image's labels a file descends from. Each file we write records, in its
// "image" entry, the versions its labels grew from, oldest first, ending with its own ("versions":
// hashes of the maps and notes). A save that meets a file it did not read can then tell an earlier
// save it has already taken in (replaced as it is), a file grown from what the window read (merged
// three ways against it), and one of another line (the user decides).

#include "core/LabelMapDict.h"
#include "core/Value.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tessary {

// How many versions a file remembers: older ones fall off, and a file that far apart is asked about.
inline constexpr std::size_t kRememberedVersions = 32;

// The version of an image's labels: a hash of the map names, their pixels and the notes.
std::uint64_t labelsVersion(const core::LabelMapDict& maps, const QString& notes);

// The versions a label-map record names ("image" -> "versions", at its top or in the record of
// `appName` or ours); empty when it names none.
std::vector<std::uint64_t> recordedVersions(const core::Value& record, const QString& appName = {});

// `record` (a TIFF description, or a ".vrk" or JSON record as the file module builds them) with
// `versions` added to its "image" entry; unchanged when it has none.
void recordVersions(core::Value& record, const std::vector<std::uint64_t>& versions);

// `earlier` then `later`'s versions not in it, the last kRememberedVersions of them.
std::vector<std::uint64_t> joinedVersions(const std::vector<std::uint64_t>& earlier, const std::vector<std::uint64_t>& later);

}  // namespace tessary
