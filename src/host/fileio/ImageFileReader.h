#pragma once
// Reading image files into arrays: TIFF through libtiff, everything else (PNG, JPEG, BMP, GIF,
// WebP, ...) through Qt's image readers. Grey gives H x W, colour H x W x 3, colour with alpha
// H x W x 4; 16-bit data stays 16-bit, floating point stays floating point. The format is told by
// the content, not by the name. Safe on any thread: nothing is shared between calls.

#include "core/NdArray.h"

#include <QImage>
#include <QIODevice>
#include <QString>

namespace host {

// What an indexed-colour image gives: its colours (to look at) or its indices (label values).
enum class ImagePurpose { Display, LabelMap };

// Throws FileIOError with a clear text when the bytes are no image this program reads.
core::NdArray decodeImage(QIODevice& device, const QString& name, ImagePurpose purpose = ImagePurpose::Display);

// A decoded QImage as an array, by the rules above. The image is taken over: a format conversion
// replaces it rather than adding to it, so that at most one more copy of the pixels exists at a time.
core::NdArray arrayFromImage(QImage image, ImagePurpose purpose);

}  // namespace host
