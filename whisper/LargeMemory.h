#pragma once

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
