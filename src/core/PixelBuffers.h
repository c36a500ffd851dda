#pragma once
// Storage for arrays. Large blocks (images, references, label maps) that are given back are kept, up
// to a limit, and handed out again for arrays of the same size: a series of equal-sized images then
// decodes into memory the process already holds. Fresh pages must first be cleared by the system,
// which costs several times the copy of a cached file into them. Blocks given up for good return to
// the system on a thread of their own, so that no thread that shows or reads images waits for it.

#include <chrono>
#include <cstddef>
#include <memory>

namespace core::pixel_buffers {

// Blocks smaller than this are plain heap blocks and are never kept.
inline constexpr std::size_t kKeptFromBytes = std::size_t{1} << 20;

// Zero-filled storage of `bytes`. Never a kept block: fresh pages are zero without a pass over
// them, so a large array that stays zero (an empty label map) costs no memory until written.
std::shared_ptr<void> zeroed(std::size_t bytes);
// Storage of `bytes` that the caller overwrites in full before anyone reads it.
std::shared_ptr<void> forOverwrite(std::size_t bytes);

// How many bytes of given-back blocks are kept at most (the oldest go first); 0, the default, keeps
// none.
void setKeptLimit(std::size_t bytes);
std::size_t keptLimit();
// Returns to the system the blocks kept for `age` or longer (all of them for 0): blocks serve the
// reads that follow soon after, not memory held idle.
void dropKeptOlderThan(std::chrono::milliseconds age);
// The bytes of the blocks kept now.
std::size_t keptBytes();

}  // namespace core::pixel_buffers
