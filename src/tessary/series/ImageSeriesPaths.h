#pragma once
// Paths of an image series: which files count as images, expanding a selection of files and folders,
// the extension rule shared by label-map discovery and saving, and the series' common folder. The
// program's own label-map files are never images, whatever they are called now.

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

// Whether `path` is one of the program's label-map files: its name has a label-map ending
// ("scan_lmp.tiff", "scan_lmp.vrk", "scan_ungradable.json"), or it is named as a TIFF and its first
// page's description is the program's record (a label-map file renamed "notes.tif"). Only TIFF-named
// files are opened, and of those only the header and first directory are read.
bool isLabelMapFile(const QString& path);

// `paths` without the program's label-map files (isLabelMapFile): saved maps, never images to label.
QStringList withoutLabelMapFiles(QStringList paths);

// Whether the built-in readers take a file by its name: its lower-cased extension is in IMAGE_EXTENSIONS.
bool hasImageExtension(const QString& path);

// An existing regular file (links followed) whose lower-cased extension is in IMAGE_EXTENSIONS,
// and no label-map file of the program's.
bool _is_image_file(const QString& path);

// Which files named one by one can be images of a series: those the built-in readers take, or, with
// a loader function chosen for images, any regular file (the loader knows its own format). Folders
// are walked for the built-in readers' files whatever the rule: nothing else tells which of a
// folder's files are images.
enum class ImageFileRule { BuiltInReaders, AnyFile };

// An existing regular file (links followed) that `rule` takes, and no label-map file of the program's.
bool isSeriesImageFile(const QString& path, ImageFileRule rule);

// Folders are walked recursively (top-down, links to folders not followed), files taken as given;
// only supported images are kept, each path text once, sorted by code point.
QStringList _collect_image_paths(const QStringList& paths);

// What a walk found: the images, and how many of the program's label-map files it left out (so
// that a folder of label maps can be told from a folder of nothing).
struct ImageWalk {
    QStringList images;
    qsizetype labelMapFiles = 0;
};

// The walk of _collect_image_paths off the GUI thread: gives up (returning nothing) once `cancelled`
// is set, and tells `found` the number of images found so far after each folder.
ImageWalk walkForImages(const QStringList& paths, const std::atomic_bool& cancelled,
                        const std::function<void(qsizetype)>& found);

// Its images alone.
QStringList _collect_image_paths(const QStringList& paths, const std::atomic_bool& cancelled,
                                 const std::function<void(qsizetype)>& found);

// The longest run of whole leading components shared by the folders of `files`: "/" when they
// share only the root, "" for relative folders sharing nothing. Absolute and relative folders mixed
// have no common path: core::ValueError.
QString _common_folder(const QStringList& files);

}  // namespace tessary
