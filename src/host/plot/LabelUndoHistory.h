#pragma once
// The bounded undo history of one plot: a stack of steps, each the replaced pixels of every edit that
// belongs to it (all the events of one stroke and its clean-up). Edits made by another plot on the
// same map join it as well, so that any view can take back the last step.

#include "host/plot/LabelEdit.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace host {

class LabelUndoHistory {
public:
    static constexpr std::size_t kDefaultMaxSteps = 100;
    static constexpr std::size_t kDefaultMaxBytes = std::size_t{512} << 20;

    explicit LabelUndoHistory(std::size_t maxSteps = kDefaultMaxSteps, std::size_t maxBytes = kDefaultMaxBytes);

    // An Edit joins the top step when it carries the same step id, else it opens a new step; the
    // oldest steps go when a bound is passed (the newest step always stays). An Undo drops the top
    // step when it is the one undone.
    void record(const LabelEdit& edit);
    // Removes the top step and returns it as one edit (its patches in the order they were made).
    std::optional<LabelEdit> takeLast();
    void clear();

    std::size_t depth() const { return steps_.size(); }
    std::size_t byteSize() const { return bytes_; }

private:
    struct Step {
        std::uint64_t id = 0;
        std::vector<LabelPatch> patches;
        std::size_t bytes = 0;
    };
    void trim();

    std::size_t maxSteps_;
    std::size_t maxBytes_;
    std::deque<Step> steps_;
    std::size_t bytes_ = 0;
};

}  // namespace host
