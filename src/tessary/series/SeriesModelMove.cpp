// The series taken to an image as one move, in the order that keeps the user's labels: open edits
// end, the changes of the images left are settled, the image becomes current, the sets around it
// are read; and once the image is on screen, what no longer fits the budget gives its pixels back.
#include "series/SeriesModel.h"

#include "series/DecodedSetStore.h"
#include "series/LeavePolicy.h"
#include "series/SeriesThreads.h"

namespace tessary {

bool SeriesModel::moveToImage(int index, LeavePolicy& policy)
{
    assertGuiThread();
    if (!loadedRecord(index)) return false;
    // A stroke under way belongs to the image it began on: it ends, and marks that image, before
    // anything is settled.
    endOpenEdits();
    if (current_ >= 0 && index != current_) {
        const std::vector<int> changed = imagesWithUnsavedChanges(index);
        const std::uint64_t series = generation_;
        if (!changed.empty() && !policy.settleBeforeLeaving(changed)) return false;
        // The question may have waited for the user: a series installed meanwhile is not this move's.
        if (series != generation_ || !loadedRecord(index)) return false;
    }
    if (current_ >= 0 && index != current_) direction_ = directionOfMoveTo(index);
    threads_->decodedSets().noteShown(index);
    // The map the image is shown with fits it before anything shows it (the same buffer when it
    // fits already, which reads see to).
    if (const ImageRecord* record = usableRecord(index); record && !record->mask.empty()) {
        const QString shownMap = index == current_ && record->mask.contains(selectedMap_) ? selectedMap_
                                                                                           : record->mask.at(0).first;
        fitMapToImage(index, shownMap);
    }
    // The image (when its pixels were given back) and the sets ahead start reading before the views
    // draw it: a held key finds them ready.
    readSetsAround(index);
    setCurrentIndex(index);
    return true;
}

void SeriesModel::imageShown(int index)
{
    assertGuiThread();
    // A later move has made another image current: the budget is fitted around that one when it shows.
    if (index != current_) return;
    fitDecodedSets(index);
}

}  // namespace tessary
