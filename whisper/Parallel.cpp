#include "whisper/Parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

namespace whisper {

namespace {

// How long a thread polls before it sleeps: longer than the gaps within a decoding step, short enough that
// an idle pool costs nothing measurable.
constexpr auto pollTime = std::chrono::microseconds(200);

template <typename Ready> bool pollUntil(Ready ready) {
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 1;; ++i) {
        if (ready())
            return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (i % 64 == 0 && std::chrono::steady_clock::now() - start > pollTime)
            return false;
    }
}

} // namespace

struct ThreadPool::Batch {
    const std::function<void(std::size_t, std::size_t)>* fn;
    std::size_t n;
    std::size_t chunks;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::exception_ptr error;
    std::atomic<int> users{0}; // workers holding a pointer to this batch (taken while it is queued)
};

ThreadPool::ThreadPool(int threads) : threads_(std::max(1, threads)) {
    for (int i = 1; i < threads_; ++i)
        workers_.emplace_back([this] { workerLoop(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_)
        w.join();
}

void ThreadPool::runChunk(Batch& batch) {
    for (;;) {
        const std::size_t i = batch.next.fetch_add(1);
        if (i >= batch.chunks)
            return;
        const std::size_t begin = batch.n * i / batch.chunks;
        const std::size_t end = batch.n * (i + 1) / batch.chunks;
        try {
            if (begin < end)
                (*batch.fn)(begin, end);
        } catch (...) {
            std::lock_guard lock(batch.mutex);
            if (!batch.error)
                batch.error = std::current_exception();
        }
        if (batch.done.fetch_add(1) + 1 == batch.chunks) {
            std::lock_guard lock(batch.mutex);
            batch.finished.notify_all();
        }
    }
}

void ThreadPool::workerLoop() {
    for (;;) {
        pollUntil([this] { return queued_.load(std::memory_order_relaxed) > 0; });
        Batch* batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            batch = queue_.front();
            if (batch->next.load() >= batch->chunks) {
                queue_.pop_front(); // fully claimed; its owner is finishing it
                queued_ = queue_.size();
                continue;
            }
            // A batch leaves the queue once all its chunks are claimed; its owner keeps it alive until done.
            if (batch->next.load() + 1 >= batch->chunks)
                queue_.pop_front();
            queued_ = queue_.size();
            std::lock_guard batchLock(batch->mutex);
            ++batch->users;
        }
        runChunk(*batch);
        std::lock_guard batchLock(batch->mutex);
        --batch->users;
        batch->finished.notify_all();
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
    Batch batch;
    batch.fn = &fn;
    batch.n = n;
    batch.chunks = chunks;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&batch);
        queued_ = queue_.size();
    }
    wake_.notify_all();
    runChunk(batch);
    {
        std::lock_guard lock(mutex_);
        // Remove it if no worker got to it; nobody may touch it after this function returns.
        auto it = std::find(queue_.begin(), queue_.end(), &batch);
        if (it != queue_.end())
            queue_.erase(it);
        queued_ = queue_.size();
    }
    pollUntil([&] { return batch.done.load() == batch.chunks && batch.users.load() == 0; });
    // Taking the lock also waits for a worker still inside its notify_all.
    std::unique_lock lock(batch.mutex);
    batch.finished.wait(lock, [&] { return batch.done.load() == batch.chunks && batch.users == 0; });
    if (batch.error)
        std::rethrow_exception(batch.error);
}

} // namespace whisper
