#pragma once
// What an image's note says of its label-map files: which file is shown, the files passed over and
// why, other saved files of the image and the copies kept beside them, so that nothing saved is
// where the program neither shows nor names it. Part of the image's display, not a passing status.

#include "series/ImageRecord.h"

#include <QString>
#include <QStringList>

namespace tessary {

// The note of `record` once its maps were read from `record.mask_fn`: `passedOver` are the files
// not shown, each with why ("path (labels of other.png)"); `alsoFound` the image's other files not
// read, newest first; `stackedMaps` the maps of the file shown that hold several planes, of which
// the first is shown ("Default (3, 10, 12)").
QString labelFileNote(const ImageRecord& record, const QStringList& passedOver, const QStringList& alsoFound,
                      const QStringList& stackedMaps = {});

// "path (saved 2026-12-18 09:40)".
QString datedPath(const QString& path);

// Everything the window says of the image's label-map files: a file that could not be read and
// what happens to it, then the note; "" for nothing to say.
QString labelFileStatusText(const ImageRecord& record);

}  // namespace tessary
