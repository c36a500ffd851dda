/*
 * Keeps edits as a stack of undo steps, newest at the back, with a running byte total that every
 * push, pop and trim must keep in line with the steps held.
 */
#include "host/plot/LabelUndoHistory.h"

namespace host {

LabelUndoHistory::LabelUndoHistory(std::size_t maxSteps, std::size_t maxBytes)
    : maxSteps_(maxSteps == 0 ? 1 : maxSteps), maxBytes_(maxBytes)
{
}

void LabelUndoHistory::record(const LabelEdit& edit)
{
    if (edit.isNull()) return;
    if (edit.kind() == LabelEdit::Kind::Undo) {
        // An undo made elsewhere drops the top step only if the ids match; otherwise the history
        // stays unchanged.
        if (!steps_.empty() && steps_.back().id == edit.step()) {
            bytes_ -= steps_.back().bytes;
            steps_.pop_back();
        }
        return;
    }
    // Consecutive edits with one step id merge, their patches in order, so a single undo takes
    // them all back.
    if (steps_.empty() || steps_.back().id != edit.step()) steps_.push_back(Step{edit.step(), {}, 0});
    Step& top = steps_.back();
    const std::size_t bytes = edit.byteSize();
    top.patches.insert(top.patches.end(), edit.patches().begin(), edit.patches().end());
    top.bytes += bytes;
    bytes_ += bytes;
    trim();
}

std::optional<LabelEdit> LabelUndoHistory::takeLast()
{
    if (steps_.empty()) return std::nullopt;
    Step top = std::move(steps_.back());
    steps_.pop_back();
    bytes_ -= top.bytes;
    return LabelEdit(top.id, LabelEdit::Kind::Edit, std::move(top.patches));
}

void LabelUndoHistory::clear()
{
    steps_.clear();
    bytes_ = 0;
}

void LabelUndoHistory::trim()
{
    // The newest step survives even when it alone exceeds maxBytes_.
    while (steps_.size() > 1 && (steps_.size() > maxSteps_ || bytes_ > maxBytes_)) {
        bytes_ -= steps_.front().bytes;
        steps_.pop_front();
    }
}

}  // namespace host
