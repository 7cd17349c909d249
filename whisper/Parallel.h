#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace whisper {

// A fixed set of worker threads shared by every call on one model. parallelFor may be entered by several
// threads at once (two transcriptions on one model): each call waits only for its own chunks, and the calling
// thread works on them too, so a call never waits idle for a busy pool. A decoding step is a hundred short
// calls in a row, so idle workers and waiting callers first poll for a moment before they sleep: a wake-up
// through the kernel would cost as much as a call's whole work.
class ThreadPool {
public:
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threads() const { return threads_; }

    // Runs fn(begin, end) over [0, n) in at most `chunks` pieces (default: one per thread).
    void parallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t)>& fn,
                     std::size_t chunks = 0);

private:
    struct Batch;
    void workerLoop();
    static void runChunk(Batch& batch);

    int threads_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Batch*> queue_;
    std::atomic<std::size_t> queued_{0}; // queue_.size(), readable without the lock
    bool stopping_ = false;
};

} // namespace whisper
