#pragma once
// Label maps as a TIFF that any TIFF reader opens: one 8-bit palette page per map, the colour
// table as the palette of every page, and the description text (JSON) on the first page.
//
// Compression: Adobe Deflate (code 8), which libtiff, and through it most image programs, read.
// Measured on four 8192 x 8192 maps with painted regions (268 MB raw), written by libtiff on one
// core: PackBits 0.4 s / 5.2 MB, LZW 2.7 s / 2.3 MB, Deflate level 1 1.2 s / 2.4 MB, level 6
// 2.3 s / 1.6 MB; ZSTD was fastest and smallest but few readers outside libtiff know it. Here the
// strips (about 512 KiB each) are compressed in parallel with deflate's run-length strategy, which
// suits label maps (runs of one value): about 1.6 MB, in less time than writing the raw bytes.
// The strips are ordinary deflate streams. They go to the file batch by batch as they are
// compressed: beyond the maps themselves, a write holds one batch of compressed strips.

#include "core/LabelColorTable.h"
#include "core/NdArray.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <vector>

namespace host::tiff {

// Throws FileIOError unless `maps` is one H x W map or an N x H x W stack of 8-bit maps with pixels.
void checkLabelMaps(const core::NdArray& maps);

// Writes the TIFF into `device` (empty, seekable). The colour table is cut or padded to the 256
// entries of an 8-bit palette. Throws FileIOError for data of another type or shape, or when the
// device refuses bytes.
void writeLabelMaps(QIODevice& device, const core::NdArray& maps, const core::LabelColorTable& colormap,
                    const QByteArray& description);

}  // namespace host::tiff
