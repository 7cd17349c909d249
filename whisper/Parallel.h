#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace whisper {

// A fixed set of worker threads shared by every call on one model. parallelFor may be entered by several
// threads at once (two transcriptions on one model): each call waits only for its own chunks, and the calling
// thread works on them too, so a call never waits idle for a busy pool.
//
// A decoding step is about a hundred calls in a row, each a few tens of microseconds of work, so handing work
// out must cost far less than that: a call is published in a slot without any lock, workers that were busy a
// moment ago notice it by polling one counter, and nothing goes through the kernel unless a worker has been
// idle long enough to sleep.
class ThreadPool {
public:
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threads() const { return threads_; }

    // Runs fn(begin, end) over [0, n) in at most `chunks` contiguous pieces (default: one per thread), each
    // non-empty. The pieces are claimed in order as threads come free. The first exception thrown by a piece
    // is rethrown here once every piece has run.
    void parallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t)>& fn,
                     std::size_t chunks = 0);

private:
    struct Job;
    // One published call. `owned` reserves the slot for a caller; `job` is set while its chunks may still be
    // claimed; `visitors` counts workers that may hold the job's address, so its caller waits for them.
    struct alignas(64) Slot {
        std::atomic<bool> owned{false};
        std::atomic<Job*> job{nullptr};
        std::atomic<int> visitors{0};
    };
    // Calls that can be shared with the workers at once; a caller that finds none free runs its work itself.
    static constexpr std::size_t slotCount = 8;

    void workerLoop();
    bool helpAny();
    static void runChunks(Job& job);

    int threads_;
    std::array<Slot, slotCount> slots_;
    alignas(64) std::atomic<std::uint32_t> epoch_{0}; // bumped for every published call
    alignas(64) std::atomic<int> sleepers_{0};
    std::atomic<bool> stopping_{false};
    std::mutex sleepLock_;
    std::condition_variable wake_;
    std::vector<std::thread> workers_;
};

} // namespace whisper
