#pragma once
// Telling the program's own label-map TIFFs from images without decoding them: a file renamed to
// any name ("scan_v2_lmp.tiff" -> "notes.tif") still carries the record its first page's
// description holds, and a folder of thousands of images must be sorted quickly. Only the TIFF
// header and the first directory are read (no pixels, no strip tables); libtiff's messages about
// files that are not TIFFs, or damaged ones, are dropped: such a file is simply not one of ours.

#include <QByteArray>
#include <QString>

#include <optional>

namespace host {

// Whether `description` (a TIFF's ImageDescription) is the record the program writes into its
// label-map TIFFs: a JSON object naming the program as "app_name", or holding "map_names" or
// "total_maps", or our record under the program's own key.
bool isLabelMapDescription(const QByteArray& description);

// The first page's description of the TIFF at `path`, read as cheaply; none for a file that is no
// TIFF, is damaged, or has none.
std::optional<QByteArray> firstPageDescription(const QString& path);

// Whether `path` is a regular file in TIFF form whose first page's description is that record.
// False for anything else (a missing file, a folder, another format, a damaged TIFF).
bool hasLabelMapDescription(const QString& path);

}  // namespace host
