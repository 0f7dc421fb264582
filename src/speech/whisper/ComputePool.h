#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

// A fixed set of threads for all the parallel work of the recogniser: blocks of matrix products (each a
// single-threaded BLAS call), attention heads, normalisation, activations and feature frames. The calling thread
// works too, so a pool of one thread is simply the caller. Every BLAS call runs on the thread that makes it: the
// library keeps no threads of its own (see Blas.h). Creating a pool throws WhisperRecognitionError when the
// library cannot be opened.
//
// A decoder step runs a hundred short loops back to back; waking sleeping threads for each would cost more than
// the loops. So threads that finish a loop watch for the next one for a short while before they go to sleep.
class ComputePool {
public:
    explicit ComputePool(int threadCount);
    ~ComputePool();

    // One pool per thread count for the whole process, alive while anyone holds it. Recognisers that transcribe
    // at the same time (a meeting's two streams) then share the same threads (loop by loop, or each on its own
    // thread once they occupy them all, see Occupant), instead of putting twice as many threads on the cores, which
    // makes every one of their many short loops wait for a thread the system has paused.
    static std::shared_ptr<ComputePool> shared(int threadCount);

    ComputePool(const ComputePool&) = delete;
    ComputePool& operator=(const ComputePool&) = delete;

    int threadCount() const { return static_cast<int>(m_workers.size()) + 1; }

    // Held by a thread for as long as it computes on the pool (one window's transcription). While as many threads
    // hold one as the pool has threads, each runs its loops on its own thread: the cores are busy with them anyway,
    // and sharing a loop out would only add hand-offs, spinning and waits for a thread the system has paused (two
    // live streams on a two-thread pool took about 8 % more CPU time taking turns loop by loop than side by side).
    // Results do not change: a loop cuts its work the same way whoever runs the pieces.
    class Occupant {
    public:
        explicit Occupant(ComputePool& pool);
        ~Occupant();
        Occupant(const Occupant&) = delete;
        Occupant& operator=(const Occupant&) = delete;

    private:
        ComputePool& m_pool;
    };

    // Held by an occupant while it waits for another thread (a decoding waiting for its partner's next step): its
    // core is free, so the others' loops are shared out again in the meantime.
    class Vacancy {
    public:
        explicit Vacancy(ComputePool& pool);
        ~Vacancy();
        Vacancy(const Vacancy&) = delete;
        Vacancy& operator=(const Vacancy&) = delete;

    private:
        ComputePool& m_pool;
    };

    // Calls body(begin, end) on disjoint ranges that cover [0, count) and returns when all have run. Ranges hold
    // at least `grain` items (except the last). One loop runs at a time; a second caller waits its turn, and a loop
    // started from inside a body, or while the pool is fully occupied (see Occupant), runs on the calling thread alone.
    void parallelFor(std::int64_t count, std::int64_t grain, const std::function<void(std::int64_t, std::int64_t)>& body);

private:
    struct Loop;
    void workerMain();
    void runChunks(Loop& loop);

    std::vector<std::thread> m_workers;
    std::mutex m_callerLock;  // one loop at a time
    std::mutex m_lock;        // guards sleeping and waking
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::shared_ptr<Loop> m_loop;                // the latest loop, guarded by m_lock
    std::atomic<std::uint64_t> m_generation{0};  // one more for every loop started
    std::atomic<int> m_occupants{0};
    bool m_stopping = false;
};

}  // namespace vesk
