#include "speech/whisper/ComputePool.h"

#include "speech/whisper/Blas.h"

#include <immintrin.h>

#include <algorithm>
#include <map>

namespace vesk {

namespace {

// Set while a thread runs a loop's body; a loop started from inside a body runs inline instead of waiting for
// threads that are busy with the outer loop.
thread_local bool insideLoop = false;

struct InsideLoop {
    bool previous = insideLoop;
    InsideLoop() { insideLoop = true; }
    ~InsideLoop() { insideLoop = previous; }
};

// How long a thread watches for more work before it sleeps: a few tenths of a millisecond.
constexpr int spinRounds = 4096;

template <typename Ready>
bool spinUntil(Ready ready)
{
    for (int i = 0; i < spinRounds; ++i) {
        if (ready())
            return true;
        // Mostly a pause; now and then the rest of the time slice goes to whoever waits for the core, which on a
        // busy machine is often one of our own threads still at work.
        if (i % 64 == 63)
            std::this_thread::yield();
        else
            _mm_pause();
    }
    return ready();
}

}  // namespace

// A loop is finished when its last chunk is, whichever threads ran them: a thread the system has paused, or one still
// waking up, holds up no one as long as it has not taken a chunk. Such a latecomer may look at the loop after the
// caller has returned, so the loop's state is shared with it; it finds no chunk left and never calls the body.
struct ComputePool::Loop {
    const std::function<void(std::int64_t, std::int64_t)>* body = nullptr;
    std::int64_t count = 0;
    std::int64_t chunk = 1;
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> pending{0};  // chunks not yet finished
};

ComputePool::ComputePool(int threadCount)
{
    // Matrix products are cut into blocks and each block is one BLAS call on a pool thread, so the BLAS library
    // must not start threads of its own. It starts with none (see Blas.h); this undoes a measurement's setting.
    Blas::setThreadCount(1);
    const int extra = std::max(1, threadCount) - 1;
    m_workers.reserve(extra);
    for (int i = 0; i < extra; ++i)
        m_workers.emplace_back([this] { workerMain(); });
}

std::shared_ptr<ComputePool> ComputePool::shared(int threadCount)
{
    static std::mutex lock;
    static std::map<int, std::weak_ptr<ComputePool>> pools;
    std::lock_guard guard(lock);
    std::weak_ptr<ComputePool>& slot = pools[threadCount];
    auto pool = slot.lock();
    if (!pool) {
        pool = std::make_shared<ComputePool>(threadCount);
        slot = pool;
    }
    return pool;
}

ComputePool::Occupant::Occupant(ComputePool& pool) : m_pool(pool)
{
    m_pool.m_occupants.fetch_add(1, std::memory_order_relaxed);
}

ComputePool::Occupant::~Occupant()
{
    m_pool.m_occupants.fetch_sub(1, std::memory_order_relaxed);
}

ComputePool::Vacancy::Vacancy(ComputePool& pool) : m_pool(pool)
{
    m_pool.m_occupants.fetch_sub(1, std::memory_order_relaxed);
}

ComputePool::Vacancy::~Vacancy()
{
    m_pool.m_occupants.fetch_add(1, std::memory_order_relaxed);
}

ComputePool::~ComputePool()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_generation.fetch_add(1, std::memory_order_release);
    }
    m_wake.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

void ComputePool::runChunks(Loop& loop)
{
    const InsideLoop marker;
    for (;;) {
        const std::int64_t begin = loop.next.fetch_add(loop.chunk);
        if (begin >= loop.count)
            return;
        (*loop.body)(begin, std::min(loop.count, begin + loop.chunk));
        if (loop.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard guard(m_lock);
            m_finished.notify_all();
        }
    }
}

void ComputePool::parallelFor(std::int64_t count, std::int64_t grain,
                              const std::function<void(std::int64_t, std::int64_t)>& body)
{
    if (count <= 0)
        return;
    grain = std::max<std::int64_t>(1, grain);
    if (m_workers.empty() || count <= grain || insideLoop || m_occupants.load(std::memory_order_relaxed) >= threadCount()) {
        const InsideLoop marker;
        body(0, count);
        return;
    }
    std::lock_guard caller(m_callerLock);
    auto loop = std::make_shared<Loop>();
    loop->body = &body;
    loop->count = count;
    // A few chunks per thread balance uneven rows without much hand-off traffic.
    const std::int64_t target = static_cast<std::int64_t>(threadCount()) * 4;
    loop->chunk = std::max(grain, (count + target - 1) / target);
    loop->pending.store((count + loop->chunk - 1) / loop->chunk, std::memory_order_relaxed);
    {
        std::lock_guard guard(m_lock);
        m_loop = loop;
        m_generation.fetch_add(1, std::memory_order_release);
    }
    m_wake.notify_all();
    runChunks(*loop);
    const auto finished = [&loop] { return loop->pending.load(std::memory_order_acquire) == 0; };
    if (!spinUntil(finished)) {
        std::unique_lock guard(m_lock);
        m_finished.wait(guard, finished);
    }
}

void ComputePool::workerMain()
{
    std::uint64_t seen = 0;
    for (;;) {
        const auto started = [&] { return m_generation.load(std::memory_order_acquire) != seen; };
        if (!spinUntil(started)) {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, started);
        }
        std::shared_ptr<Loop> loop;
        {
            std::lock_guard guard(m_lock);
            if (m_stopping)
                return;
            seen = m_generation.load(std::memory_order_acquire);
            loop = m_loop;
        }
        runChunks(*loop);
    }
}

}  // namespace vesk
