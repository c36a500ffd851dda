#pragma once
// Reading TIFF pages into arrays with libtiff: any bit depth of 8 to 64 bits (integer or floating
// point, kept as they are), grey, RGB and RGBA, strips or tiles, contiguous or separate planes,
// pages of different codecs in one file, and through libtiff's RGBA reader whatever else it
// understands (JPEG-compressed, YCbCr, CMYK, 1 to 4 bit images). What a damaged file claims is
// checked before anything is allocated for it, and a damaged tag that changes how the samples are
// decoded refuses the file.

#include "core/LabelColorTable.h"
#include "core/NdArray.h"
#include "host/fileio/TiffHandle.h"

#include <QIODevice>
#include <QString>

#include <optional>
#include <vector>

namespace host::tiff {

bool hasMagic(const QByteArray& firstBytes);

// What a palette page gives: its colours (an image to look at) or its indices (label values).
enum class PaletteAs { Colours, Indices };

// The first page as an image: H x W, or H x W x C with C = 3 (RGB) or 4 (RGBA).
core::NdArray readImage(QIODevice& device, const QString& name);

struct LabelMapPages {
    std::vector<core::NdArray> pages;               // in file order; palette pages and masks as stored values
    std::optional<QByteArray> description;          // the first page's image description, as its bytes
    std::optional<core::LabelColorTable> colormap;  // the first page's palette, in 8-bit steps
    std::vector<std::size_t> reducedPositions;      // where pages were passed over as reduced-resolution copies (from 0)
};

// Every full-resolution page of the file; reduced-resolution pages (pyramids) are skipped and counted.
LabelMapPages readLabelMapPages(QIODevice& device, const QString& name);

}  // namespace host::tiff
