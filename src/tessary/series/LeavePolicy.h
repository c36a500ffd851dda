#pragma once
// How the unsaved changes of the images being left are settled when the series moves to another
// image: the window saves them (autosave) or asks Save / Discard / Cancel; a test answers as it
// likes. The series model asks it in the middle of a move, after open edits have ended and before
// the current image changes.

#include <vector>

namespace tessary {

class LeavePolicy {
public:
    virtual ~LeavePolicy() = default;
    // `changed`: the images with unsaved changes other than the one moved to (never empty). True
    // when they are settled (saved, or their changes discarded) and the move may go on; false when
    // the user stays where they are (a save failed, or the question was cancelled).
    virtual bool settleBeforeLeaving(const std::vector<int>& changed) = 0;
};

}  // namespace tessary
