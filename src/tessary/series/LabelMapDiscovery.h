#pragma once
// Finding the label-map files of a series' images where saving writes them: beside each image, and
// at its mirrored path under the save folder the user chose; a workspace image in the save folder
// in use. A function of its inputs and the files on disk only, so it may run off the GUI thread.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tessary {

// What discovery depends on besides the images and the files.
struct LabelMapSearch {
    std::optional<QString> chosenSaveFolder;  // maps are looked for at the images' mirrored paths too
    QString workingFolder;                    // where the maps of workspace images are
    // How many times the window had changed label-map files when the search was taken: a result
    // found before a later save may miss the file that save wrote.
    std::uint64_t labelMapFileChanges = 0;
    bool operator==(const LabelMapSearch&) const = default;
};

// The newest label-map file of each image of `images` (whose label-map base names are `bases`, in
// a series whose common folder is `seriesRoot`), "" where there is none. Each folder is listed
// once, so a series of many thousand images in one folder costs no file check per candidate.
QStringList discoverLabelMapFiles(const QStringList& images, const QStringList& bases, const QString& seriesRoot,
                                  const LabelMapSearch& search);

}  // namespace tessary
