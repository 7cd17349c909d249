#include "whisper/LargeMemory.h"

#include <new>

#include <sys/mman.h>

namespace whisper {

namespace {

constexpr std::size_t largePage = std::size_t(2) << 20;

} // namespace

void* allocateLarge(std::size_t bytes) {
    if (bytes < largePage) {
        if (void* p = std::malloc(bytes ? bytes : 1))
            return p;
        throw std::bad_alloc();
    }
    // Whole large pages, starting on one: a block that began mid-page would leave its ends in small ones.
    const std::size_t size = (bytes + largePage - 1) / largePage * largePage;
    void* p = std::aligned_alloc(largePage, size);
    if (!p)
        throw std::bad_alloc();
    // Advice only: where transparent huge pages are off, the block stays in small pages.
    ::madvise(p, size, MADV_HUGEPAGE);
    return p;
}

} // namespace whisper
