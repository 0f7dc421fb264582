#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

// A fixed set of threads for the element-wise work of the recogniser (normalisation, activations, soft-max,
// feature frames). Matrix products run inside the BLAS library's own threads; this pool covers what lies between
// them. The calling thread works too, so a pool of one thread is simply the caller.
class ComputePool {
public:
    explicit ComputePool(int threadCount);
    ~ComputePool();

    ComputePool(const ComputePool&) = delete;
    ComputePool& operator=(const ComputePool&) = delete;

    int threadCount() const { return static_cast<int>(m_workers.size()) + 1; }

    // Calls body(begin, end) on disjoint ranges that cover [0, count) and returns when all have run. Ranges hold
    // at least `grain` items (except the last). One loop runs at a time; a second caller waits its turn.
    void parallelFor(std::int64_t count, std::int64_t grain, const std::function<void(std::int64_t, std::int64_t)>& body);

private:
    struct Loop;
    void workerMain();
    static void runChunks(Loop& loop);

    std::vector<std::thread> m_workers;
    std::mutex m_callerLock;   // one loop at a time
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    Loop* m_loop = nullptr;
    std::uint64_t m_generation = 0;
    int m_busyWorkers = 0;
    bool m_stopping = false;
};

}  // namespace vesk
