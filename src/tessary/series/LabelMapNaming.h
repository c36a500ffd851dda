#pragma once
// Where an image's label-map file lives and what it is called. Saving writes there, discovery looks
// there, and loading pairs map files to images by the same names, so that two images never share
// one file and a reload finds what was saved.
//
// Image `<root>/case01/scan.png` of a series whose common folder is `<root>`, saved into folder S:
//   folder: S/case01 (the image's folder relative to the series' common folder, mirrored under S;
//           an image outside the common folder goes to S itself)
//   base:   "scan", or "scan.png" when another image of the series in the same folder has the stem
//           "scan" (scan.png and scan.bmp never share scan_lmp.tiff)
//   files:  <base>_lmp.tiff, <base>_lmp.vrk, <base>_ungradable.json
// An in-memory image of the host's workspace ("ws.stack[0]") has no folder: its files go into the
// save folder under its whole name, made safe for a file name.

#include <QString>
#include <QStringList>

#include <optional>

namespace tessary {

// The endings of label-map files, in the order discovery lists them.
inline const QStringList LABEL_MAP_SUFFIXES = {
    QStringLiteral("_lmp.tiff"), QStringLiteral("_lmp.vrk"), QStringLiteral("_ungradable.json")};

// The base name of the label-map files of `imagePath`, one of the images `seriesImages`.
QString labelMapBaseName(const QString& imagePath, const QStringList& seriesImages);

// labelMapBaseName of every image of `seriesImages`, in order, in one pass over the series.
QStringList labelMapBaseNames(const QStringList& seriesImages);

// The folder that holds the label-map files of `imagePath` when the series' common folder is
// `seriesRoot` and the save folder is `saveFolder` (equal to the root: beside the image).
QString labelMapFolder(const QString& saveFolder, const QString& seriesRoot, const QString& imagePath);

// Whether `name` is an in-memory image's workspace name ("ws.stack[0]") rather than a file path.
bool isWorkspaceImageName(const QString& name);

// The base name of the label-map files of the workspace image `name`: the whole name (so that the
// images of one workspace series never share "ws"), with characters no file name may hold as "_".
QString workspaceLabelMapBaseName(const QString& name);

// The base a label-map file name carries ("scan_lmp.tiff" -> "scan", "scan.png_lmp.vrk" ->
// "scan.png"); none for a name with no label-map ending.
std::optional<QString> labelMapBaseOfFile(const QString& mapPath);

}  // namespace tessary
