#include "whisper/LargeMemory.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <sstream>

#include <sys/mman.h>

namespace whisper {

namespace {

constexpr std::size_t largePage = std::size_t(2) << 20;

// The live blocks asked for in large pages, by address, for largePages().
struct Blocks {
    std::mutex lock;
    std::map<std::uintptr_t, std::size_t> sizes;
};

Blocks& blocks() {
    static Blocks b;
    return b;
}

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
    auto& b = blocks();
    std::lock_guard guard(b.lock);
    b.sizes[reinterpret_cast<std::uintptr_t>(p)] = size;
    return p;
}

void freeLarge(void* p) {
    if (!p)
        return;
    {
        auto& b = blocks();
        std::lock_guard guard(b.lock);
        b.sizes.erase(reinterpret_cast<std::uintptr_t>(p));
    }
    std::free(p);
}

LargePages largePages() {
    LargePages pages;
    auto& b = blocks();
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
        if (line.find(':') == std::string::npos || line.find(' ') < line.find(':')) {
            header >> std::hex >> from >> dash >> to;
            if (dash == '-' && to > from) {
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
    return text.substr(open + 1, close - open - 1);
}

} // namespace whisper
