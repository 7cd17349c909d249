#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace whisper {

// Memory for the blocks a decoding step streams from end to end (the decoder's 16-bit matrices, a window's
// cross-attention keys and values). Blocks of 2 MiB and more are asked for in 2 MiB pages: with 4 KiB pages
// every 4 KiB of a step's few hundred megabytes costs a TLB miss and a page walk, and one core then reads
// about a sixth slower. Where the system gives no large pages the memory is ordinary.
struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using LargeArray = std::unique_ptr<T[], FreeMemory>;

// Uninitialised; throws std::bad_alloc when the memory cannot be had.
void* allocateLarge(std::size_t bytes);

template <typename T> LargeArray<T> largeArray(std::size_t n) {
    return LargeArray<T>(static_cast<T*>(allocateLarge(n * sizeof(T))));
}

} // namespace whisper
