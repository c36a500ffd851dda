#pragma once
// Telling a damaged TIFF directory from libtiff's warnings, which is all that libtiff says when it
// mends one: a page is refused when a tag it is read by was dropped or guessed, or when a tag that
// decides how its samples decode (predictor, bits, sample format, ...) is missing while a tag one
// bit away from its number stands in the directory and libtiff complained about that one: the mark
// of a flipped bit in the tag's number, which would read the page with the default in its place.

#include "host/fileio/TiffHandle.h"

#include <QStringList>

#include <cstdint>
#include <optional>

namespace host::tiff {

// What the page is read for. An image is refused only for the tags that decode its samples; a
// label map also for the tags that place its data (strips, tiles) and its description: libtiff
// guesses those from the rest, which is no reason to give up an image, but a label map that a
// save writes back must be read as it was written or not at all.
enum class PageUse { Image, LabelMap };

// `warnings` are libtiff's warnings about the current page's directory. Throws FileIOError naming
// the page and what is damaged.
void refuseDamagedTags(const TiffHandle& handle, int page, const QStringList& warnings, PageUse use);

// The number of values of `tag` in the current directory as the file stores it (libtiff cuts a
// list of strips to what the page's size needs); none when the directory has no such entry.
std::optional<std::uint64_t> storedCount(const TiffHandle& handle, std::uint16_t tag);

}  // namespace host::tiff
