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
    int participants = 0;
    Share* shares = nullptr;
    std::mutex errorLock;
    std::exception_ptr error;
};

ThreadPool::ThreadPool(int threads) : threads_(std::max(1, threads)) {
    for (auto& slot : slots_)
        slot.shares = std::make_unique<Share[]>(std::size_t(threads_));
    visits_ = std::make_unique<Visit[]>(std::size_t(threads_));
    for (int i = 1; i < threads_; ++i)
        workers_.emplace_back([this, i] { workerLoop(i); });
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

std::size_t ThreadPool::runChunks(Job& job, int self) {
    std::size_t ran = 0;
    auto drain = [&](Share& share) {
        // Read before claiming: a claim takes the line from its owner, so a finished share is only looked at.
        while (share.next.load(std::memory_order_relaxed) < share.end) {
            const std::size_t i = share.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= share.end)
                break;
            try {
                (*job.fn)(job.n * i / job.chunks, job.n * (i + 1) / job.chunks);
            } catch (...) {
                std::lock_guard lock(job.errorLock);
                if (!job.error)
                    job.error = std::current_exception();
            }
            ++ran;
        }
    };
    drain(job.shares[self]);
    for (int k = 1; k < job.participants; ++k)
        drain(job.shares[(self + k) % job.participants]);
    // Counted on this thread's own line, once: the caller adds up the lines when it waits.
    if (ran)
        job.shares[self].finished.fetch_add(ran, std::memory_order_release);
    return ran;
}

bool ThreadPool::helpAny(int self) {
    bool helped = false;
    Visit& visit = visits_[std::size_t(self)];
    for (auto& slot : slots_) {
        if (!slot.job.load(std::memory_order_relaxed))
            continue;
        // Announce the visit before reading the job: a caller that cleared the slot and then saw no visitor
        // knows no worker can still reach its job.
        visit.slot.store(&slot);
        if (Job* job = slot.job.load())
            helped = runChunks(*job, self) > 0 || helped;
        visit.slot.store(nullptr, std::memory_order_release);
    }
    return helped;
}

void ThreadPool::workerLoop(int self) {
    for (;;) {
        const std::uint32_t seen = epoch_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire))
            return;
        if (helpAny(self))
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
    job.participants = threads_;
    job.shares = slot->shares.get();
    for (int p = 0; p < threads_; ++p) {
        Share& share = job.shares[p];
        share.next.store(chunks * std::size_t(p) / std::size_t(threads_), std::memory_order_relaxed);
        share.end = chunks * std::size_t(p + 1) / std::size_t(threads_);
        share.finished.store(0, std::memory_order_relaxed);
    }
    callsShared_.fetch_add(1, std::memory_order_relaxed);
    slot->job.store(&job);
    epoch_.fetch_add(1);
    if (sleepers_.load() > 0) {
        std::lock_guard lock(sleepLock_);
        wake_.notify_all();
    }
    runChunks(job, 0);
    // Every chunk is claimed: withdraw the job, then wait for the chunks still running and for every worker
    // that may still hold its address.
    slot->job.store(nullptr);
    waitUntil([&] {
        std::size_t finished = 0;
        for (int p = 0; p < threads_; ++p)
            finished += job.shares[p].finished.load(std::memory_order_acquire);
        if (finished != chunks)
            return false;
        for (int w = 1; w < threads_; ++w)
            if (visits_[std::size_t(w)].slot.load() == slot)
                return false;
        return true;
    });
    slot->owned.store(false, std::memory_order_release);
    if (job.error)
        std::rethrow_exception(job.error);
}

} // namespace whisper
