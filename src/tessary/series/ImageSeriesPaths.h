#pragma once
// Paths of an image series: which files count as images, expanding a selection of files and folders,
// the extension rule shared by label-map discovery and saving, and the series' common folder.

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace tessary {

// The extensions that count as images (compared with the lower-cased extension, leading dot).
// Inline: one object even when the plugin and a program that links the same code share symbols.
inline const QSet<QString> IMAGE_EXTENSIONS = {
    QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".bmp"),
    QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".gif"), QStringLiteral(".webp"),
};

// The extension of a path's file name: from the last dot on, dot included. Dots that begin the name
// start no extension, so ".png" and "noext" have none ("").
QString _file_extension(const QString& path);

// The path without the extension of its file name ("/d/scan.final.tif" -> "/d/scan.final").
QString _strip_extension(const QString& path);

// The file name (after the last "/") without its extension ("/d/img_007.png" -> "img_007").
QString _base_name(const QString& path);

// `paths` without the label-map TIFFs named after an image among them ("scan_lmp.tiff",
// "scan.png_lmp.tiff" beside scan.png), wherever they lie: those are the images' saved maps, never
// images to label.
QStringList withoutLabelMapFiles(QStringList paths);

// Whether the built-in readers take a file by its name: its lower-cased extension is in IMAGE_EXTENSIONS.
bool hasImageExtension(const QString& path);

// An existing regular file (links followed) whose lower-cased extension is in IMAGE_EXTENSIONS.
bool _is_image_file(const QString& path);

// Which files named one by one can be images of a series: those the built-in readers take, or, with
// a loader function chosen for images, any regular file (the loader knows its own format). Folders
// are walked for the built-in readers' files whatever the rule: nothing else tells which of a
// folder's files are images.
enum class ImageFileRule { BuiltInReaders, AnyFile };

// An existing regular file (links followed) that `rule` takes.
bool isSeriesImageFile(const QString& path, ImageFileRule rule);

// Folders are walked recursively (top-down, links to folders not followed), files taken as given;
// only supported images are kept, each path text once, sorted by code point.
QStringList _collect_image_paths(const QStringList& paths);

// The same for a walk off the GUI thread: gives up (returning nothing) once `cancelled` is set, and
// tells `found` the number of images found so far after each folder.
QStringList _collect_image_paths(const QStringList& paths, const std::atomic_bool& cancelled,
                                 const std::function<void(qsizetype)>& found);

// The longest run of whole leading components shared by the folders of `files`: "/" when they
// share only the root, "" for relative folders sharing nothing. Absolute and relative folders mixed
// have no common path: core::ValueError.
QString _common_folder(const QStringList& files);

}  // namespace tessary
