#pragma once
// Where an image's label-map file lives and what it is called. Saving writes there, discovery looks
// there, and loading pairs map files to images by the same names, so that two images never share
// one file and a reload finds what was saved.
//
// Image `/data/ct/case01/scan.png` saved into folder S = /data/labels:
//   folder: /data/labels/ct/case01 (the image's folder relative to the deepest folder holding both
//           it and S, under S); without a chosen save folder: beside the image
//   base:   "scan", or "scan.png" when scan_lmp.tiff holds another image's labels (scan.png and
//           scan.bmp never share a file: each file records the image it belongs to)
//   files:  <base>_lmp.tiff, <base>_lmp.vrk, <base>_ungradable.json
// An in-memory image of the host's workspace ("ws.stack[0]") has no folder: its files go into the
// save folder under its whole name, made safe for a file name.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tessary {

// The endings of label-map files, in the order discovery lists them.
inline const QStringList LABEL_MAP_SUFFIXES = {
    QStringLiteral("_lmp.tiff"), QStringLiteral("_lmp.vrk"), QStringLiteral("_ungradable.json")};

// The base names an image's label-map files may have, in the order they are taken: the image's stem
// ("scan"), then its whole file name ("scan.png"), used when "scan_lmp.tiff" holds another image's
// labels (scan.png and scan.bmp side by side). They depend on the image alone.
// With the image's pixel fingerprint, a third comes last: the whole name and the fingerprint
// ("scan.png.0123456789abcdef"), for when both others hold the labels of other images (or of
// earlier versions of this one): every image has a name to save under.
QStringList labelMapBaseCandidates(const QString& imagePath, std::optional<std::uint64_t> fingerprint = std::nullopt);

// `base`, a dot and the fingerprint as 16 hexadecimal digits; of a base too long for a file name
// with them, as much of its start as fits.
QString fingerprintedBase(const QString& base, std::uint64_t fingerprint);

// The folder that holds the label-map files of `imagePath` saved into `saveFolder`: the image's
// folder taken relative to the deepest folder holding both, under the save folder. Save folder
// /data/labels, image /data/ct/case01/s1.png: /data/labels/ct/case01. It depends on the image and
// the save folder alone, not on what else was loaded; a save folder that is the image's own folder
// (or holds it as its common folder with itself) gives the image's folder: beside the image.
// Folders are taken with symbolic links resolved. Where the deepest folder holding both lies more
// than one level above the save folder, the place names how far ("@up2/case01"), so that no two
// image folders share one place.
QString savedLabelMapFolder(const QString& saveFolder, const QString& imagePath);

// The image folder whose label-map files savedLabelMapFolder places in `place` (a folder under the
// save folder); "" when `place` is not under it.
QString imageFolderOfPlace(const QString& saveFolder, const QString& place);

// Where earlier versions saved them: the image's folder below the deepest folder holding both, under
// the save folder, however far that folder is (two image folders could share it). Looked at when
// reading, never written to.
QString earlierSavedLabelMapFolder(const QString& saveFolder, const QString& imagePath);

// The folder that mirrors the image's place under `seriesRoot` in `saveFolder` (equal to the root:
// beside the image); how label-map folders given with a series line up with its images.
QString labelMapFolder(const QString& saveFolder, const QString& seriesRoot, const QString& imagePath);

// Whether `name` is an in-memory image's workspace name ("ws.stack[0]") rather than a file path.
bool isWorkspaceImageName(const QString& name);

// The base name of the label-map files of the workspace image `name`: the whole name (so that the
// images of one workspace series never share "ws"), with characters no file name may hold as "_".
QString workspaceLabelMapBaseName(const QString& name);

// The base names a workspace image's files may have: its base name, then (when that file holds the
// labels of other data once held under the same name) the base name and the image's fingerprint,
// "ws.scan.0123456789abcdef".
QStringList workspaceLabelMapBaseCandidates(const QString& name, std::optional<std::uint64_t> fingerprint);

// Whether `fileBase` is fingerprintedBase(`name`, some fingerprint).
bool isFingerprintedBase(const QString& fileBase, const QString& name);

// The first free name for a copy of the label-map file `path` kept before a save replaces it:
// "<path>.orig", else "<path>.orig.1", ".orig.2", ...
QString keptCopyName(const QString& path);

// The kept copies of `path` on disk, in the order they were made.
QStringList keptCopiesOf(const QString& path);

// The base a label-map file name carries ("scan_lmp.tiff" -> "scan", "scan.png_lmp.vrk" ->
// "scan.png"); none for a name with no label-map ending.
std::optional<QString> labelMapBaseOfFile(const QString& mapPath);

}  // namespace tessary
