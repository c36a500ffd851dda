#pragma once
// What the labeling handlers of the main window share: the views by letter with the image each one
// shows, the current image and map as the series model names them, and the label-percentage text.

#include "maps/LabelMapFitting.h"

#include "core/NdArray.h"

#include <QString>

#include <optional>
#include <vector>

namespace host { class TessaryPlot; }

namespace tessary {

class BrevantClass;
struct ImageRecord;
class Fenwix;

// One labeler view with its letter ("A" to "D").
struct LetteredView {
    QString letter;
    Fenwix* view;
};

// The views that exist, A to D (none before the views step has run).
std::vector<LetteredView> letteredViews(const BrevantClass& window);
// The view of `letter`; null for another letter or before the views exist.
Fenwix* viewOfLetter(const BrevantClass& window, const QString& letter);
// The views other than `letter`, in letter order; none for a letter other than "A" to "D".
std::vector<LetteredView> otherViews(const BrevantClass& window, const QString& letter);
// The image the view of `letter` shows at image `index`: the image for A, reference 1 to 3 for B to
// D; none when the list has no such entry.
std::optional<core::NdArray> viewImageAt(const BrevantClass& window, const QString& letter, int index);

// The current image (the series model's; -1 for none).
int currentImageIndex(const BrevantClass& window);
// The name of the selected map (the series model's); core::ValueError when none is selected.
QString selectedMapName(const BrevantClass& window);

// Shows an image's notes "category@text" in the toolbox: the category (or "Good" for notes without
// "@") in the category box of the build variant, the text in the notes editor. Signals are blocked,
// so that the notes handler does not store the shown text back.
void showImageNotes(BrevantClass& window, const QString& notes);
// Says on the status bar what the user must know of an image's label-map file: that it could not
// be read (and is kept aside before a save), or which saved file is shown or was passed over.
void showLabelFileStatus(BrevantClass& window, const ImageRecord& record);

// Pixels of label 1 and 2 in a map of `total` pixels.
struct LabelCounts {
    std::int64_t label1 = 0;
    std::int64_t label2 = 0;
    std::int64_t total = 0;
    bool operator==(const LabelCounts&) const = default;
};
// "Label 1: p1% | Label 2: p2%", two decimals; core::ValueError for a map without pixels.
QString labelPercentText(const LabelCounts& counts);

}  // namespace tessary
