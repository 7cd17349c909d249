#pragma once

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

namespace whisper {

// Memory for the blocks a decoding step streams from end to end (the decoder's 16-bit matrices, a window's
// cross-attention keys and values). Blocks of 2 MiB and more are asked for in 2 MiB pages: with 4 KiB pages
// every 4 KiB of a step's few hundred megabytes costs a TLB miss and a page walk, and one core then reads
// about a sixth slower. Where the system gives no large pages the memory is ordinary.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p);

struct FreeMemory {
    void operator()(void* p) const { freeLarge(p); }
};
template <typename T> using LargeArray = std::unique_ptr<T[], FreeMemory>;

// Uninitialised; throws std::bad_alloc when the memory cannot be had.
template <typename T> LargeArray<T> largeArray(std::size_t n) {
    return LargeArray<T>(static_cast<T*>(allocateLarge(n * sizeof(T))));
}

// Large blocks kept between calls on one model (the encoder's working memory, a window's cross-attention keys
// and values), so that each window does not start on fresh memory: every page of a fresh block costs a fault and
// is cleared by the kernel before use, some 5 % of an encoder run at four threads. A block given back is kept
// for the next take that fits in it and freed once it has lain unused for `idle`, by a thread of the cache's own
// that sleeps while nothing is held; the rest go with the cache. Safe to use from several threads at once: two
// calls that run together get two blocks.
class ScratchMemory {
    struct State;

public:
    // Memory of at least the size asked for, uninitialised (a reused block holds what its last user left);
    // given back to its cache when destroyed.
    class Block {
    public:
        Block() = default;
        Block(Block&& other) noexcept;
        Block& operator=(Block&& other) noexcept;
        ~Block();
        void* data() const { return data_; }
        std::size_t size() const { return size_; }
        // The block as an array of T from `offset` bytes on.
        template <typename T> T* as(std::size_t offset = 0) const {
            return reinterpret_cast<T*>(static_cast<char*>(data_) + offset);
        }

    private:
        friend class ScratchMemory;
        std::shared_ptr<State> owner_;
        void* data_ = nullptr;
        std::size_t size_ = 0;
    };

    explicit ScratchMemory(std::chrono::milliseconds idle = std::chrono::seconds(30));
    ~ScratchMemory();
    ScratchMemory(const ScratchMemory&) = delete;
    ScratchMemory& operator=(const ScratchMemory&) = delete;

    // The smallest kept block that holds `bytes`, or a new one (in large pages from 2 MiB). A new block
    // replaces the kept ones too small for it: they would only be taken again by smaller requests, which the
    // new one serves as well once it is given back.
    Block take(std::size_t bytes);

    // Bytes of the blocks kept and not in use.
    std::size_t heldBytes() const;
    // Blocks allocated since the cache was made.
    std::size_t blocksMade() const;

private:
    std::shared_ptr<State> state_;
};

// Whether the system granted the large pages: of the live blocks asked for in them, the bytes asked for and
// the bytes the kernel reports held in large pages (pages are only given when first touched, so a block not
// yet written holds none). Read from /proc/self/smaps; `granted` is 0 where that cannot be read.
struct LargePages {
    std::size_t asked = 0;
    std::size_t granted = 0;
};
LargePages largePages();
// The system's transparent huge page setting ("always", "madvise", "never"), or "unknown".
std::string largePageMode();

} // namespace whisper
