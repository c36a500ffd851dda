#pragma once
// Reading a label-map file of any form we know, told by its content: our TIFF (palette pages and a
// JSON description) or any other TIFF, a ".vrk" file, a JSON file, or a plain image (8-bit grey
// or palette PNG and the like) as a single map.

#include "core/LabelColorTable.h"
#include "core/LabelMapDict.h"
#include "core/Value.h"

#include <QIODevice>
#include <QString>

#include <optional>

namespace host {

struct LabelMapFileContents {
    std::optional<core::LabelMapDict> maps;          // none when the file holds no label-map data
    QString notes;                                   // "" when there are none
    std::optional<core::LabelColorTable> colormap;   // the palette of a TIFF or indexed image
    core::Value record;                              // what the reader read of the TIFF description or the
                                                     // ".vrk"/JSON record (records::labelMapRecordKeep)
};

// Throws FileIOError with a clear text when the content is damaged or of no form we read.
LabelMapFileContents decodeLabelMapFile(QIODevice& device, const QString& name, const QString& appName);

}  // namespace host
