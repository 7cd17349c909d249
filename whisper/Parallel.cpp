#include "whisper/Parallel.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace whisper {

namespace {

// How long a thread polls before it sleeps (a worker) or starts yielding its core (a caller waiting for the
// last chunks): longer than the gaps within a decoding step, short enough that an idle pool costs nothing
// measurable.
constexpr auto pollTime = std::chrono::microseconds(200);

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

template <typename Ready> bool pollUntil(Ready ready) {
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 1;; ++i) {
        if (ready())
            return true;
        pause();
        if (i % 64 == 0 && std::chrono::steady_clock::now() - start > pollTime)
            return false;
    }
}

// Waits for something other threads finish soon, unless they were descheduled: then the core is handed back
// to the scheduler between checks rather than burnt.
template <typename Ready> void waitUntil(Ready ready) {
    if (pollUntil(ready))
        return;
    while (!ready())
        std::this_thread::yield();
}

} // namespace

struct ThreadPool::Job {
    const std::function<void(std::size_t, std::size_t)>* fn = nullptr;
    std::size_t n = 0;
    std::size_t chunks = 0;
    alignas(64) std::atomic<std::size_t> next{0}; // the next chunk to claim
    alignas(64) std::atomic<std::size_t> done{0}; // chunks finished
    std::mutex errorLock;
    std::exception_ptr error;
};

ThreadPool::ThreadPool(int threads) : threads_(std::max(1, threads)) {
    for (int i = 1; i < threads_; ++i)
        workers_.emplace_back([this] { workerLoop(); });
}

ThreadPool::~ThreadPool() {
    stopping_.store(true);
    epoch_.fetch_add(1);
    {
        std::lock_guard lock(sleepLock_);
        wake_.notify_all();
    }
    for (auto& w : workers_)
        w.join();
}

void ThreadPool::runChunks(Job& job) {
    std::size_t finished = 0;
    for (;;) {
        const std::size_t i = job.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= job.chunks)
            break;
        try {
            (*job.fn)(job.n * i / job.chunks, job.n * (i + 1) / job.chunks);
        } catch (...) {
            std::lock_guard lock(job.errorLock);
            if (!job.error)
                job.error = std::current_exception();
        }
        ++finished;
    }
    // One update per thread rather than per chunk: the counter's cache line is what every thread contends
    // for.
    if (finished)
        job.done.fetch_add(finished, std::memory_order_release);
}

bool ThreadPool::helpAny() {
    bool helped = false;
    for (auto& slot : slots_) {
        if (!slot.job.load(std::memory_order_relaxed))
            continue;
        // Announce the visit before reading the job: a caller that cleared the slot and then saw no visitors
        // knows no worker can still reach its job.
        slot.visitors.fetch_add(1);
        if (Job* job = slot.job.load(); job && job->next.load(std::memory_order_relaxed) < job->chunks) {
            runChunks(*job);
            helped = true;
        }
        slot.visitors.fetch_sub(1, std::memory_order_release);
    }
    return helped;
}

void ThreadPool::workerLoop() {
    for (;;) {
        const std::uint32_t seen = epoch_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire))
            return;
        if (helpAny())
            continue;
        if (pollUntil([&] { return epoch_.load(std::memory_order_relaxed) != seen; }))
            continue;
        std::unique_lock lock(sleepLock_);
        sleepers_.fetch_add(1);
        // A caller bumps the epoch before it looks for sleepers, and this thread counted itself before it
        // looks at the epoch: one of the two sees the other, so no call goes unnoticed.
        wake_.wait(lock, [&] { return epoch_.load() != seen; });
        sleepers_.fetch_sub(1);
    }
}

void ThreadPool::parallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t)>& fn,
                             std::size_t chunks) {
    if (n == 0)
        return;
    if (chunks == 0)
        chunks = static_cast<std::size_t>(threads_);
    chunks = std::min(chunks, n);
    if (chunks == 1 || workers_.empty()) {
        fn(0, n);
        return;
    }
    Slot* slot = nullptr;
    for (auto& s : slots_) {
        bool expected = false;
        if (!s.owned.load(std::memory_order_relaxed) &&
            s.owned.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            slot = &s;
            break;
        }
    }
    if (!slot) {
        // More callers at once than slots: the workers are busy with theirs anyway.
        fn(0, n);
        return;
    }
    Job job;
    job.fn = &fn;
    job.n = n;
    job.chunks = chunks;
    slot->job.store(&job);
    epoch_.fetch_add(1);
    if (sleepers_.load() > 0) {
        std::lock_guard lock(sleepLock_);
        wake_.notify_all();
    }
    runChunks(job);
    // Every chunk is claimed: withdraw the job, then wait for the chunks still running and for every worker
    // that may still hold its address.
    slot->job.store(nullptr);
    waitUntil(
        [&] { return job.done.load(std::memory_order_acquire) == job.chunks && slot->visitors.load() == 0; });
    slot->owned.store(false, std::memory_order_release);
    if (job.error)
        std::rethrow_exception(job.error);
}

} // namespace whisper
