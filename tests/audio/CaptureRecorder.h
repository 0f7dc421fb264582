#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QThread>
#include <functional>
#include <mutex>

namespace vesk::test {

// Collects what a capture hands to its owner, from whichever queue calls, with the calling thread's name.
class CaptureRecorder {
public:
    std::function<void(QByteArray)> chunkCallback()
    {
        return [this](QByteArray chunk) {
            std::lock_guard guard(m_lock);
            m_chunks.append(chunk);
            m_events.append(QStringLiteral("chunk"));
            m_threads.append(QThread::currentThread()->objectName());
        };
    }
    std::function<void(float)> levelCallback()
    {
        return [this](float level) {
            std::lock_guard guard(m_lock);
            m_levels.append(level);
            m_events.append(QStringLiteral("level"));
            m_threads.append(QThread::currentThread()->objectName());
        };
    }
    std::function<void()> lostCallback()
    {
        return [this] {
            std::lock_guard guard(m_lock);
            ++m_lost;
            m_threads.append(QThread::currentThread()->objectName());
        };
    }

    QList<QByteArray> chunks() const
    {
        std::lock_guard guard(m_lock);
        return m_chunks;
    }
    QByteArray joined() const
    {
        std::lock_guard guard(m_lock);
        QByteArray all;
        for (const QByteArray& chunk : m_chunks)
            all += chunk;
        return all;
    }
    QList<float> levels() const
    {
        std::lock_guard guard(m_lock);
        return m_levels;
    }
    QStringList events() const
    {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    QStringList threads() const
    {
        std::lock_guard guard(m_lock);
        return m_threads;
    }
    int lostCount() const
    {
        std::lock_guard guard(m_lock);
        return m_lost;
    }
    qsizetype chunkCount() const
    {
        std::lock_guard guard(m_lock);
        return m_chunks.size();
    }
    qsizetype levelCount() const
    {
        std::lock_guard guard(m_lock);
        return m_levels.size();
    }

private:
    mutable std::mutex m_lock;
    QList<QByteArray> m_chunks;
    QList<float> m_levels;
    QStringList m_events;
    QStringList m_threads;
    int m_lost = 0;
};

// Starts a coroutine written as a lambda and lets it run on. The lambda is kept in this frame, so what it
// captures lives until it ends (a lambda coroutine invoked in place would lose its captures at once).
inline QCoro::Task<> launch(std::function<QCoro::Task<>()> work)
{
    co_await work();
}

}  // namespace vesk::test
