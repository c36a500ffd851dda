#pragma once
// The walk of folders dropped on the window (or named on the command line, which the host program
// hands over as a drop): it runs off the GUI thread, shows its progress on the status bar, and prepares
// the series of the images it found there too (pairing, label-map discovery), so the window only
// installs the records and loads them. A newer drop or load cancels it. The program's label-map
// files are never images of a dropped series, whatever they are called.

#include <QString>

namespace tessary {

// What the status bar says when a drop held the program's label-map files and no image.
inline const QString kOnlyLabelMapFilesDropped =
    QStringLiteral("No images to load: the dropped files are label-map files.");

class BrevantClass;
class FolderScan;

// The window's walk (owned by the series model's threads).
FolderScan& droppedFolderWalk(BrevantClass& window);
// What the walk reports goes to the window: progress on the status bar, the prepared series loaded.
void connectDroppedFolderWalk(BrevantClass& window, FolderScan& walk);

// A walk still running stops and loads nothing.
void cancelDroppedFolderWalk(BrevantClass& window);

}  // namespace tessary
