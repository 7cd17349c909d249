/*
 * Allocates big blocks on 2 MiB boundaries, advises the kernel to back them with large pages, and
 * recycles blocks through a cache that frees them after an idle time. A process-wide table records
 * the live large blocks, so that the kernel's page accounting can be matched against them. The
 * cache's state is owned jointly by the cache and the blocks it hands out: a destroyed block
 * returns to that state, where a background thread expires it, or is freed at once when the cache
 * has gone. Memory is freed outside the state's lock.
 */
#include "whisper/LargeMemory.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace whisper {

namespace {

constexpr std::size_t largePage = std::size_t(2) << 20;

// The live blocks asked for in large pages, by address, for largePages().
struct Blocks {
    std::mutex lock;
    std::map<std::uintptr_t, std::size_t> sizes;
};

// Never destroyed: blocks may be freed by objects that outlive it at exit (a model held in a static).
Blocks& blocks() {
    static Blocks* b = new Blocks;
    return *b;
}

} // namespace

void* allocateLarge(std::size_t bytes) {
    if (bytes < largePage) {
        // malloc(0) may return null, which would pass for a failure here, so an empty request asks
        // for one byte. These small blocks stay out of the table.
        if (void* p = std::malloc(bytes ? bytes : 1))
            return p;
        throw std::bad_alloc();
    }
    // Whole large pages, starting on one: a block that began mid-page would leave its ends in small ones.
    const std::size_t size = (bytes + largePage - 1) / largePage * largePage;
    // The size is a multiple of the alignment, as aligned_alloc wants: 3 MiB becomes 4 MiB, while
    // exactly 2 MiB stays 2 MiB.
    void* p = std::aligned_alloc(largePage, size);
    if (!p)
        throw std::bad_alloc();
    // Advice only: where transparent huge pages are off, the block stays in small pages.
    ::madvise(p, size, MADV_HUGEPAGE);
    auto& b = blocks();
    std::lock_guard guard(b.lock);
    b.sizes[reinterpret_cast<std::uintptr_t>(p)] = size;
    return p;
}

void freeLarge(void* p) {
    if (!p)
        return;
    {
        // The entry goes before the memory does. Were it the other way round, another thread could
        // be given the same address and record it, and this erase would then drop the new block's
        // entry. For a small block the erase finds nothing.
        auto& b = blocks();
        std::lock_guard guard(b.lock);
        b.sizes.erase(reinterpret_cast<std::uintptr_t>(p));
    }
    std::free(p);
}

// Held by shared_ptr from the cache and from its blocks, so a block can still lock it after the
// cache is destroyed. The lock guards everything below it except the thread handle's join.
struct ScratchMemory::State {
    using Clock = std::chrono::steady_clock;
    struct Kept {
        void* data;
        std::size_t size;
        Clock::time_point since;
    };

    explicit State(std::chrono::milliseconds idleTime) : idle(idleTime) {}

    // Keeps a block given back, or frees it when its cache is gone.
    void giveBack(void* data, std::size_t size) {
        {
            std::lock_guard guard(lock);
            if (!closing) {
                kept.push_back({data, size, Clock::now()});
                // The thread starts with the first block given back, so a cache that never gets
                // one back has no thread. Testing this under the lock, after `closing`, means none
                // can start once the destructor has begun.
                if (!reaper.joinable())
                    reaper = std::thread([this] { reap(); });
                changed.notify_all();
                return;
            }
        }
        freeLarge(data);
    }

    // Frees what has lain unused for `idle`; sleeps while nothing is kept.
    void reap() {
        std::unique_lock guard(lock);
        while (!closing) {
            if (kept.empty()) {
                // Wakes for a block given back or for closing; the loop tests both again, which
                // also covers spurious wakeups.
                changed.wait(guard);
                continue;
            }
            const auto now = Clock::now();
            std::vector<void*> expired;
            auto oldest = Clock::time_point::max();
            for (auto it = kept.begin(); it != kept.end();) {
                if (it->since + idle <= now) {
                    expired.push_back(it->data);
                    it = kept.erase(it);
                } else {
                    oldest = std::min(oldest, it->since);
                    ++it;
                }
            }
            if (!expired.empty()) {
                // Freeing can be slow, so takers are not held up by it. The list may have changed
                // meanwhile, hence the fresh pass instead of a wait on `oldest`.
                guard.unlock();
                for (void* p : expired)
                    freeLarge(p);
                guard.lock();
                continue;
            }
            // Sleeps until the longest unused block is due. If that one is taken in the meantime,
            // the thread wakes, finds nothing expired and works out a new deadline.
            changed.wait_until(guard, oldest + idle);
        }
    }

    const std::chrono::milliseconds idle;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<Kept> kept;
    std::size_t made = 0;
    bool closing = false;
    std::thread reaper;
};

ScratchMemory::Block::Block(Block&& other) noexcept
    : owner_(std::move(other.owner_)), data_(other.data_), size_(other.size_) {
    // With null data the source's destructor gives nothing back, so the block has one owner.
    other.data_ = nullptr;
    other.size_ = 0;
}

ScratchMemory::Block& ScratchMemory::Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        // Takes over the block held so far and gives it back to its own cache at the end of this
        // scope.
        Block gone(std::move(*this));
        owner_ = std::move(other.owner_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

ScratchMemory::Block::~Block() {
    if (data_)
        owner_->giveBack(data_, size_);
}

ScratchMemory::ScratchMemory(std::chrono::milliseconds idle) : state_(std::make_shared<State>(idle)) {}

ScratchMemory::~ScratchMemory() {
    std::vector<State::Kept> kept;
    {
        std::lock_guard guard(state_->lock);
        // From here on, blocks still in use are freed when given back instead of kept. The thread
        // must be joined before the state can go, since it works on a bare pointer to it.
        state_->closing = true;
        kept.swap(state_->kept);
        state_->changed.notify_all();
    }
    if (state_->reaper.joinable())
        state_->reaper.join();
    for (const auto& block : kept)
        freeLarge(block.data);
}

ScratchMemory::Block ScratchMemory::take(std::size_t bytes) {
    Block block;
    block.owner_ = state_;
    std::vector<void*> outgrown;
    {
        std::lock_guard guard(state_->lock);
        auto& kept = state_->kept;
        // Best fit: with 3, 5 and 8 MiB kept, a request for 4 MiB takes the 5 MiB block.
        auto best = kept.end();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->size >= bytes && (best == kept.end() || it->size < best->size))
                best = it;
        if (best != kept.end()) {
            block.data_ = best->data;
            block.size_ = best->size;
            kept.erase(best);
            return block;
        }
        // Nothing kept was large enough, so this empties the list. The blocks are freed before the
        // new one is allocated, which keeps both from occupying memory together.
        for (auto it = kept.begin(); it != kept.end();)
            if (it->size < bytes) {
                outgrown.push_back(it->data);
                it = kept.erase(it);
            } else {
                ++it;
            }
    }
    for (void* p : outgrown)
        freeLarge(p);
    // If this throws, `block` still has null data and gives nothing back, and the count below is
    // not raised.
    block.data_ = allocateLarge(bytes);
    block.size_ = bytes;
    std::lock_guard guard(state_->lock);
    ++state_->made;
    return block;
}

std::size_t ScratchMemory::heldBytes() const {
    std::lock_guard guard(state_->lock);
    std::size_t total = 0;
    for (const auto& block : state_->kept)
        total += block.size;
    return total;
}

std::size_t ScratchMemory::blocksMade() const {
    std::lock_guard guard(state_->lock);
    return state_->made;
}

LargePages largePages() {
    LargePages pages;
    auto& b = blocks();
    // Held while the file is read, so the table cannot change between the sum and the matching.
    std::lock_guard guard(b.lock);
    for (const auto& [start, size] : b.sizes)
        pages.asked += size;
    if (b.sizes.empty())
        return pages;
    // Each mapping's header line ("start-end perms ...") is followed by its counters; a block's pages are in
    // the mappings that overlap it (the advice splits them off from their neighbours).
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool ours = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream header(line);
        // A counter line has its colon before any space; a header has a space after the address
        // range, ahead of the colon in its device number.
        if (line.find(':') == std::string::npos || line.find(' ') < line.find(':')) {
            header >> std::hex >> from >> dash >> to;
            if (dash == '-' && to > from) {
                // Blocks do not overlap, so two candidates suffice: the first one starting at or
                // after `from`, and the one before it, which may reach past `from`.
                auto next = b.sizes.lower_bound(from);
                const bool after = next != b.sizes.end() && next->first < to;
                bool before = false;
                if (next != b.sizes.begin()) {
                    const auto previous = std::prev(next);
                    before = previous->first + previous->second > from;
                }
                ours = after || before;
                continue;
            }
        }
        if (ours && line.rfind("AnonHugePages:", 0) == 0)
            pages.granted += std::size_t(std::stoull(line.substr(14))) * 1024;
    }
    // A mapping can extend beyond the block it overlaps, so its count may include pages of other
    // memory.
    pages.granted = std::min(pages.granted, pages.asked);
    return pages;
}

std::string largePageMode() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(in, text);
    // "always [madvise] never": the bracketed word is the setting.
    const auto open = text.find('['), close = text.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return "unknown";
    // For the line above the brackets are at 7 and 15, giving the 7 characters from 8 on:
    // "madvise". An unreadable file leaves the text empty and ends in "unknown".
    return text.substr(open + 1, close - open - 1);
}

} // namespace whisper
