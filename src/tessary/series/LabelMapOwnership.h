#pragma once
// Whose labels a label-map file holds, told from the image it records. A file records its image's
// name, shape and pixel fingerprint; the same slice converted to another form (scan.png to scan.tif,
// same pixels) is still the same image when no other image of that stem lies beside it, while equal
// pixels under another stem (blank slices) stay two images.

#include "host/fileio/FileIORecords.h"

#include <QString>

#include <optional>

namespace tessary {

enum class LabelFileOwner {
    ThisImage,        // records this image (or the same slice under another form)
    NoRecord,         // records no image (an earlier version of the program, another program, a script)
    EarlierVersion,   // records an image of this name whose pixels have changed since
    AnotherImage,
};

LabelFileOwner ownerOfLabelFile(const std::optional<host::records::ImageIdentity>& recorded,
                                const host::records::ImageIdentity& image, bool stemShared);

// Whether another image file beside `imagePath` has the same stem (scan.png and scan.tif): a file
// named after the stem that records no image could then be the labels of either.
bool stemSharedBeside(const QString& imagePath);

// Whether the label-map file `mapPath` is named after `imagePath`'s stem (scan_lmp.tiff for
// scan.png), rather than its whole name (scan.png_lmp.tiff) or anything else.
bool namedAfterStem(const QString& mapPath, const QString& imagePath);

// What the status and the image's note say of such a file ("labels of other.png", ...).
QString ownerText(LabelFileOwner owner, const std::optional<host::records::ImageIdentity>& recorded,
                  const host::records::ImageIdentity& image);

}  // namespace tessary
