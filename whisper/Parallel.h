#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
// idle long enough to sleep. Moving a cache line from one core to another costs a quarter of a microsecond on
// some machines, so a call touches as few shared lines as it can: each thread first runs its own share of the
// chunks, counted on a line of its own, and only a thread that ran out takes chunks from the others' shares.
class ThreadPool {
public:
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threads() const { return threads_; }

    // Runs fn(begin, end) over [0, n) in at most `chunks` contiguous pieces (default: one per thread), each
    // non-empty. Thread i of the pool (the caller is thread 0) starts on the i-th of `threads()` consecutive
    // shares of the pieces, so with one piece per thread each thread streams its own stretch; a thread that
    // finished its share takes the next unclaimed pieces of the others'. The first exception thrown by a piece
    // is rethrown here once every piece has run.
    void parallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t)>& fn,
                     std::size_t chunks = 0);

    // Calls handed to the workers since the pool was made (calls run by the caller alone are not counted).
    std::size_t callsShared() const { return callsShared_.load(std::memory_order_relaxed); }

private:
    struct Job;
    // The chunks of one thread's share, on a line of their own: [next, end) are left to claim, and `finished`
    // counts the chunks this thread ran (of any share).
    struct alignas(64) Share {
        std::atomic<std::size_t> next{0};
        std::size_t end = 0;
        std::atomic<std::size_t> finished{0};
    };
    // One published call. `owned` reserves the slot for a caller; `job` is set while its chunks may still be
    // claimed. The shares live with the slot, so publishing a call allocates nothing.
    struct alignas(64) Slot {
        std::atomic<bool> owned{false};
        std::atomic<Job*> job{nullptr};
        std::unique_ptr<Share[]> shares;
    };
    // Which slot a worker is looking into, if any: its caller waits until no worker does before the job goes.
    struct alignas(64) Visit {
        std::atomic<const Slot*> slot{nullptr};
    };
    // Calls that can be shared with the workers at once; a caller that finds none free runs its work itself.
    static constexpr std::size_t slotCount = 8;

    void workerLoop(int self);
    bool helpAny(int self);
    static std::size_t runChunks(Job& job, int self);

    int threads_;
    std::array<Slot, slotCount> slots_;
    std::unique_ptr<Visit[]> visits_; // one per worker, by thread number
    alignas(64) std::atomic<std::uint32_t> epoch_{0}; // bumped for every published call
    alignas(64) std::atomic<int> sleepers_{0};
    std::atomic<bool> stopping_{false};
    alignas(64) std::atomic<std::size_t> callsShared_{0};
    std::mutex sleepLock_;
    std::condition_variable wake_;
    std::vector<std::thread> workers_;
};

} // namespace whisper
