#pragma once
// The walk of folders dropped on the window (or named on the command line, which the host program
// hands over as a drop): it runs off the GUI thread, shows its progress on the status bar, and loads
// the images it found as a dropped selection of files would be loaded. A newer drop or load cancels it.

namespace tessary {

class BrevantClass;
class FolderScan;

// The window's walk (created on first use, owned by the window).
FolderScan& droppedFolderWalk(BrevantClass& window);

// A walk still running stops and loads nothing.
void cancelDroppedFolderWalk(BrevantClass& window);

}  // namespace tessary
