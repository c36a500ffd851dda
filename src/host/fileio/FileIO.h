#pragma once
// The host's file module: reads every image the user loads and every label-map file, and writes
// the label-map files that autosave produces. Static functions only; there is no instance.
//
// Every function is safe to call from any thread, also while another thread calls it: nothing is
// shared between calls (each opens its own file, libtiff handle and image reader).
//
// The readers never throw for a file's content: a file that cannot be read gives none and a
// warning in the log (the read_*_file / load_* forms throw FileIOError with the reason instead).
// The writers replace the file atomically (a failure leaves the old file whole) and throw
// FileIOError whose text names the file and the reason.

#include "core/LabelColorTable.h"
#include "core/LabelMapDict.h"
#include "core/NdArray.h"
#include "core/Value.h"
#include "host/fileio/FileIOError.h"
#include "host/fileio/FileIOLabelMapReader.h"

#include <QString>

#include <optional>

namespace host {

// The pair that read_label_map returns: the maps (none when the path holds no label-map data) and
// the notes stored with them ("" when there are none). Unpacks as `auto [maps, notes] = ...`.
struct LabelMapRead {
    std::optional<core::LabelMapDict> maps;
    QString notes;
};

class FileIO {
public:
    FileIO() = delete;

    // The image at `path` (".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tiff", ".gif", ".webp", told
    // by content): H x W grey, H x W x 3 RGB or H x W x 4 RGBA, in the file's own element type.
    // None for "", a missing file or one that cannot be read.
    static std::optional<core::NdArray> read_image_file(const QString& path);

    // The label maps and notes of a label-map file: our TIFF (one page per map), ".vrk" and JSON
    // files, any other TIFF (one map per page), and a plain image (8-bit grey or palette PNG, ...)
    // as the single map "Default". With `app_name`, a ".vrk" or JSON file holding records of
    // several applications gives that application's record.
    static LabelMapRead read_label_map(const QString& path);
    static LabelMapRead read_label_map(const QString& path, const QString& app_name);

    // A TIFF of one 8-bit palette page per map: `data` is H x W (one map) or N x H x W. The colour
    // table becomes every page's palette (cut or padded to 256 entries), `description` is stored as
    // JSON text (ASCII, other characters as \u escapes) in the first page's image description. The
    // strips go to the file as they are compressed; nothing is renamed over the old file unless
    // every write succeeded.
    static void write_stack_image_file(const QString& path, const core::NdArray& data,
                                       const core::LabelColorTable& colormap, const core::Value& description);
    // The record in our own ".vrk" format (docs/vrk-format.md).
    static void write_vrk_file(const QString& path, const core::Value& record);
    // The record as JSON; arrays come back as arrays from read_json_file and read_label_map.
    static void write_json_file(const QString& path, const core::Value& record);

    // The throwing forms: FileIOError names the file and says what is wrong with it.
    static core::NdArray load_image_file(const QString& path);
    static LabelMapFileContents load_label_map_file(const QString& path, const QString& app_name = {});
    static core::Value read_vrk_file(const QString& path);
    static core::Value read_json_file(const QString& path);
};

}  // namespace host
