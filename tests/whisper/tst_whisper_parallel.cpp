/*
 * Exercises whisper::ThreadPool through parallelFor, which splits the indices from 0 to n into
 * half-open chunks and hands each to a callback. The callbacks record what they receive in atomics
 * on the test's stack, and the checks read these once the call has returned. Some tests cover the
 * splitting, errors and call count; others hold threads inside chunks to show who runs the work.
 * The test builds a fresh pool each time, so no state passes between tests.
 */
#include "whisper/Parallel.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

// Qt Test runs the private slots as tests; a slot ending in _data fills the table of rows for the
// test of the same name.
class TestWhisperParallel : public QObject {
    Q_OBJECT
private slots:
    void coversEveryIndexOnce_data() {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("n");
        // A 0 here leaves the split to the pool, giving one chunk per thread.
        QTest::addColumn<int>("chunks");
        QTest::newRow("one thread runs inline") << 1 << 100 << 0;
        QTest::newRow("one chunk per thread") << 4 << 1000 << 0;
        QTest::newRow("more chunks than threads") << 3 << 1000 << 37;
        QTest::newRow("more chunks than items") << 4 << 5 << 64;
        QTest::newRow("nothing to do") << 4 << 0 << 0;
        QTest::newRow("odd items, one share per thread of 3") << 3 << 1001 << 0;
        QTest::newRow("7 chunks over 3 threads: shares of 2, 2 and 3") << 3 << 70 << 7;
        QTest::newRow("fewer chunks than threads: some shares empty") << 4 << 10 << 2;
    }
    void coversEveryIndexOnce() {
        QFETCH(int, threads);
        QFETCH(int, n);
        QFETCH(int, chunks);
        whisper::ThreadPool pool(threads);
        // Atomics can't be copied, so the vector is built at its final size, with each counter
        // starting at zero. With n = 0 it is empty and the last loop checks nothing.
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(n));
        std::atomic<int> emptyChunks = 0;
        pool.parallelFor(
            std::size_t(n),
            [&](std::size_t begin, std::size_t end) {
                // The comparison adds 1 for an empty range. With 5 items and 64 requested chunks,
                // the surplus must not reach the callback.
                emptyChunks += begin >= end;
                for (std::size_t i = begin; i < end; ++i)
                    seen[i]++;
            },
            std::size_t(chunks));
        QCOMPARE(emptyChunks.load(), 0);
        for (const auto& s : seen)
            QCOMPARE(s.load(), 1);
    }

    void rethrowsAChunksError() {
        whisper::ThreadPool pool(3);
        std::atomic<int> ran = 0;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, pool.parallelFor(
                                                         30,
                                                         [&](std::size_t begin, std::size_t) {
                                                             // Counted before the throw, so the failing chunk is
                                                             // included in the expected 3.
                                                             ran++;
                                                             // 30 items in 3 chunks begin at 0, 10 and 20, so
                                                             // just the middle one throws.
                                                             if (begin == 10)
                                                                 throw std::runtime_error("chunk failed");
                                                         },
                                                         3));
        // Every chunk still ran, and the pool stays usable.
        QCOMPARE(ran.load(), 3);
        std::atomic<int> sum = 0;
        pool.parallelFor(10, [&](std::size_t b, std::size_t e) { sum += int(e - b); });
        QCOMPARE(sum.load(), 10);
    }

    // Every chunk waits until all threads of the pool hold one, so the call only ends in time if the workers
    // take part, after a pause long enough for them to have gone to sleep.
    void idleWorkersWakeForANewCall() {
        constexpr int threads = 4;
        whisper::ThreadPool pool(threads);
        for (int round = 0; round < 3; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::atomic<int> arrived = 0;
            std::atomic<bool> allMet = true;
            // Four items over four threads make one chunk each. A thread can't take a second chunk
            // while it waits in its first, so arrived reaches 4 only if all four threads join in.
            pool.parallelFor(threads, [&](std::size_t, std::size_t) {
                ++arrived;
                // The time limit turns a missing worker into a failed check instead of a hang.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (arrived.load() < threads)
                    if (std::chrono::steady_clock::now() > deadline) {
                        allMet = false;
                        return;
                    }
            });
            QVERIFY2(allMet.load(), "a sleeping worker did not take its chunk");
        }
    }

    // The count of calls handed to the workers, by which a decoding step's hand-offs are counted: a call that
    // runs on the caller alone is not one.
    void countsSharedCalls() {
        whisper::ThreadPool pool(3);
        auto nothing = [](std::size_t, std::size_t) {};
        pool.parallelFor(10, nothing);
        pool.parallelFor(10, nothing, 5);
        // One chunk leaves nothing to share, and the next call has no items, so only the first two
        // calls count.
        pool.parallelFor(10, nothing, 1);
        pool.parallelFor(0, nothing);
        QCOMPARE(pool.callsShared(), std::size_t(2));
        whisper::ThreadPool alone(1);
        alone.parallelFor(10, nothing);
        QCOMPARE(alone.callsShared(), std::size_t(0));
    }

    // Each thread starts on its own share of a call, but a share whose thread is busy elsewhere is taken by the
    // others: here every worker is held inside another caller's chunks, and a second call still ends, run by
    // its caller alone.
    void sharesOfBusyWorkersAreTakenOver() {
        constexpr int threads = 4;
        whisper::ThreadPool pool(threads);
        std::atomic<int> holding = 0;
        std::atomic<bool> release = false;
        // The holder thread is itself one of the four: it runs a chunk beside the three workers,
        // and this leaves the main thread free to watch.
        std::thread holder([&] {
            pool.parallelFor(threads, [&](std::size_t, std::size_t) {
                ++holding;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!release.load() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
            });
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (holding.load() < threads && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        const bool allHeld = holding.load() == threads;
        std::atomic<int> covered = 0;
        std::atomic<bool> ended = false;
        std::thread second([&] {
            pool.parallelFor(
                1000, [&](std::size_t b, std::size_t e) { covered += int(e - b); }, 8);
            ended = true;
        });
        while (!ended.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Read before the release, since afterwards freed workers could help the second call to
        // finish and hide a wait.
        const bool endedWhileHeld = ended.load();
        // Release and both joins come before the checks: a failed QVERIFY2 returns at once, and
        // destroying a thread that is still joinable ends the program.
        release = true;
        second.join();
        holder.join();
        QVERIFY2(allHeld, "the workers did not all take a chunk of the first call");
        QVERIFY2(endedWhileHeld, "a call waited for workers that were busy elsewhere");
        QCOMPARE(covered.load(), 1000);
    }

    void callersFromSeveralThreadsShareThePool_data() {
        QTest::addColumn<int>("callers");
        QTest::newRow("fewer callers than the pool publishes at once") << 6;
        QTest::newRow("more callers than that: the rest run alone") << 20;
    }
    void callersFromSeveralThreadsShareThePool() {
        QFETCH(int, callers);
        whisper::ThreadPool pool(3);
        std::vector<long> totals(std::size_t(callers), 0);
        std::vector<std::thread> threads;
        // c is captured by value because the loop changes it while the threads run. Each caller
        // writes only its own slot of totals, so no lock is needed.
        for (std::size_t c = 0; c < totals.size(); ++c)
            threads.emplace_back([&, c] {
                for (int round = 0; round < 200; ++round) {
                    // Atomic because several threads may add to one call's total.
                    std::atomic<long> total = 0;
                    pool.parallelFor(
                        100,
                        [&](std::size_t b, std::size_t e) {
                            for (std::size_t i = b; i < e; ++i)
                                total += long(i);
                        },
                        7);
                    totals[c] += total;
                }
            });
        for (auto& t : threads)
            t.join();
        // The indices 0 to 99 add up to 4950, and 200 rounds give 990000 per caller. A lost,
        // repeated or mixed-up chunk would change that.
        for (long t : totals)
            QCOMPARE(t, 200L * 4950);
    }
};

// Supplies a main without a GUI application. The moc include below is needed because the Q_OBJECT
// class is defined in a source file.
QTEST_GUILESS_MAIN(TestWhisperParallel)
#include "tst_whisper_parallel.moc"
