#pragma once
// Finding the label-map files of a series' images where saving writes them: beside each image, and
// at its place under the save folder the user chose (savedLabelMapFolder), under either base name
// of the image (labelMapBaseCandidates); a workspace image's in the save folder in use. A function
// of its inputs and the files on disk only, so it may run off the GUI thread.
#include <vector>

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

// The label-map files that may hold each image's maps, newest first (on equal times: beside the
// image first, the stem before the whole name, TIFF first); none where there is none. Which of them
// is the image's own is told when they are read (a file records its image). Each folder is listed
// once, so a series of many thousand images in one folder costs no file check per candidate.
// With `unassigned`, also each image's files that copies of it in other places left under the save
// folder, with different labels and none of them closer to the image: which is its own cannot be
// told, so none is among its files, and its note names them.
std::vector<QStringList> discoverLabelMapFiles(const QStringList& images, const LabelMapSearch& search,
                                               std::vector<QStringList>* unassigned = nullptr);

// `given` (a label-map file given with the series; "" for none) among the `discovered` files, all
// newest first: a file saved after the given one was made wins over it.
QStringList withGivenLabelMapFile(const QString& given, const QStringList& discovered);

}  // namespace tessary
