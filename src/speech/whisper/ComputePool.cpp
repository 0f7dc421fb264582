#include "speech/whisper/ComputePool.h"

#include <algorithm>
#include <atomic>

namespace vesk {

struct ComputePool::Loop {
    const std::function<void(std::int64_t, std::int64_t)>* body = nullptr;
    std::int64_t count = 0;
    std::int64_t chunk = 1;
    std::atomic<std::int64_t> next{0};
};

ComputePool::ComputePool(int threadCount)
{
    const int extra = std::max(1, threadCount) - 1;
    m_workers.reserve(extra);
    for (int i = 0; i < extra; ++i)
        m_workers.emplace_back([this] { workerMain(); });
}

ComputePool::~ComputePool()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

void ComputePool::runChunks(Loop& loop)
{
    for (;;) {
        const std::int64_t begin = loop.next.fetch_add(loop.chunk);
        if (begin >= loop.count)
            return;
        (*loop.body)(begin, std::min(loop.count, begin + loop.chunk));
    }
}

void ComputePool::parallelFor(std::int64_t count, std::int64_t grain,
                              const std::function<void(std::int64_t, std::int64_t)>& body)
{
    if (count <= 0)
        return;
    grain = std::max<std::int64_t>(1, grain);
    if (m_workers.empty() || count <= grain) {
        body(0, count);
        return;
    }
    std::lock_guard caller(m_callerLock);
    Loop loop;
    loop.body = &body;
    loop.count = count;
    // A few chunks per thread balance uneven rows without much hand-off traffic.
    const std::int64_t target = static_cast<std::int64_t>(threadCount()) * 4;
    loop.chunk = std::max(grain, (count + target - 1) / target);
    {
        std::lock_guard guard(m_lock);
        m_loop = &loop;
        ++m_generation;
        m_busyWorkers = static_cast<int>(m_workers.size());
    }
    m_wake.notify_all();
    runChunks(loop);
    std::unique_lock guard(m_lock);
    m_finished.wait(guard, [this] { return m_busyWorkers == 0; });
    m_loop = nullptr;
}

void ComputePool::workerMain()
{
    std::uint64_t seen = 0;
    for (;;) {
        Loop* loop = nullptr;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [&] { return m_stopping || m_generation != seen; });
            if (m_stopping)
                return;
            seen = m_generation;
            loop = m_loop;
        }
        runChunks(*loop);
        {
            std::lock_guard guard(m_lock);
            --m_busyWorkers;
        }
        m_finished.notify_one();
    }
}

}  // namespace vesk
