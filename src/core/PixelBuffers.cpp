#include "core/PixelBuffers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace core::pixel_buffers {

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARY_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESSARY_ADDRESS_SANITIZER 1
#endif

#if defined(TESSARY_ADDRESS_SANITIZER)
// Heap blocks, so that the sanitizer sees every access past an array's end; kept blocks are
// poisoned, so that a use after an array was given up is caught too.
void* mapBlock(std::size_t bytes) { return std::calloc(bytes, 1); }
void unmapBlock(void* data, std::size_t bytes)
{
    __asan_unpoison_memory_region(data, bytes);
    std::free(data);
}
void poison(void* data, std::size_t bytes) { __asan_poison_memory_region(data, bytes); }
void unpoison(void* data, std::size_t bytes) { __asan_unpoison_memory_region(data, bytes); }
#else
// Large blocks are mapped pages of their own, whatever the heap's thresholds: fresh ones read as
// zero untouched, and a block given up for good returns to the system as soon as it is unmapped.
void* mapBlock(std::size_t bytes)
{
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return data == MAP_FAILED ? nullptr : data;
}

void unmapBlock(void* data, std::size_t bytes) { ::munmap(data, bytes); }
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
#endif

struct Block {
    void* data = nullptr;
    std::size_t bytes = 0;
    std::chrono::steady_clock::time_point givenBack{};
};

// The blocks kept, oldest first. Trivially destructible, so that arrays which outlive the statics
// at exit can still give their blocks back.
struct Kept {
    static constexpr std::size_t kMaxBlocks = 512;
    std::mutex mutex;
    std::array<Block, kMaxBlocks> blocks{};
    std::size_t count = 0;
    std::size_t bytes = 0;
    std::size_t limit = 0;   // keeping is for a process that gives its blocks back as it reads: it sets the limit

    // Takes the oldest block out; the caller unmaps it outside the lock.
    Block takeOldest()
    {
        const Block oldest = blocks[0];
        bytes -= oldest.bytes;
        std::move(blocks.begin() + 1, blocks.begin() + static_cast<std::ptrdiff_t>(count), blocks.begin());
        blocks[--count] = {};
        return oldest;
    }
};
static_assert(std::is_trivially_destructible_v<Kept>);

constinit Kept kept;

// Blocks go back to the system on a thread of their own: unmapping a block that was written frees
// each of its pages, milliseconds for an image, which neither the thread that shows images nor one
// that reads them should spend. The thread is never joined and its queue never destroyed: at exit the
// system takes back at once whatever is still queued, without a walk over it.
class Returner {
public:
    static Returner& instance()
    {
        static Returner* const returner = new Returner();   // lives as long as the process
        return *returner;
    }

    void post(std::vector<Block> blocks)
    {
        if (blocks.empty()) return;
        {
            const std::lock_guard lock(mutex_);
            queue_.insert(queue_.end(), blocks.begin(), blocks.end());
        }
        ready_.notify_one();
    }

private:
    Returner() { std::thread([this] { run(); }).detach(); }

    [[noreturn]] void run()
    {
        std::vector<Block> taken;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                taken.swap(queue_);
            }
            for (const Block& block : taken) unmapBlock(block.data, block.bytes);
            taken.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Block> queue_;
};

void unmapAll(std::vector<Block> blocks)
{
    Returner::instance().post(std::move(blocks));
}

void giveBack(void* data, std::size_t bytes)
{
    std::vector<Block> dropped;
    {
        const std::lock_guard lock(kept.mutex);
        if (bytes <= kept.limit) {
            while (kept.count > 0 && (kept.count == Kept::kMaxBlocks || kept.bytes + bytes > kept.limit))
                dropped.push_back(kept.takeOldest());
            poison(data, bytes);
            kept.blocks[kept.count++] = {data, bytes, std::chrono::steady_clock::now()};
            kept.bytes += bytes;
        } else {
            dropped.push_back({data, bytes});
        }
    }
    unmapAll(std::move(dropped));
}

// The newest kept block of exactly `bytes`, taken out of the kept ones.
void* takeKept(std::size_t bytes)
{
    const std::lock_guard lock(kept.mutex);
    for (std::size_t i = kept.count; i-- > 0;) {
        if (kept.blocks[i].bytes != bytes) continue;
        void* data = kept.blocks[i].data;
        std::move(kept.blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  kept.blocks.begin() + static_cast<std::ptrdiff_t>(kept.count), kept.blocks.begin() + static_cast<std::ptrdiff_t>(i));
        kept.blocks[--kept.count] = {};
        kept.bytes -= bytes;
        unpoison(data, bytes);
        return data;
    }
    return nullptr;
}

std::shared_ptr<void> owned(void* data, std::size_t bytes)
{
    if (!data) throw std::bad_alloc();
    return std::shared_ptr<void>(data, [bytes](void* block) { giveBack(block, bytes); });
}

}  // namespace

std::shared_ptr<void> zeroed(std::size_t bytes)
{
    bytes = std::max<std::size_t>(bytes, 1);
    if (bytes < kKeptFromBytes) {
        void* data = std::calloc(bytes, 1);
        if (!data) throw std::bad_alloc();
        return std::shared_ptr<void>(data, &std::free);
    }
    return owned(mapBlock(bytes), bytes);
}

std::shared_ptr<void> forOverwrite(std::size_t bytes)
{
    bytes = std::max<std::size_t>(bytes, 1);
    if (bytes < kKeptFromBytes) {
        void* data = std::malloc(bytes);
        if (!data) throw std::bad_alloc();
        return std::shared_ptr<void>(data, &std::free);
    }
    void* data = takeKept(bytes);
    return owned(data ? data : mapBlock(bytes), bytes);
}

void setKeptLimit(std::size_t bytes)
{
    std::vector<Block> dropped;
    {
        const std::lock_guard lock(kept.mutex);
        kept.limit = bytes;
        while (kept.count > 0 && kept.bytes > kept.limit) dropped.push_back(kept.takeOldest());
    }
    unmapAll(std::move(dropped));
}

void dropKeptOlderThan(std::chrono::milliseconds age)
{
    const auto cutoff = std::chrono::steady_clock::now() - age;
    std::vector<Block> dropped;
    {
        const std::lock_guard lock(kept.mutex);
        while (kept.count > 0 && kept.blocks[0].givenBack <= cutoff) dropped.push_back(kept.takeOldest());
    }
    unmapAll(std::move(dropped));
}

std::size_t keptLimit()
{
    const std::lock_guard lock(kept.mutex);
    return kept.limit;
}

std::size_t keptBytes()
{
    const std::lock_guard lock(kept.mutex);
    return kept.bytes;
}

}  // namespace core::pixel_buffers
