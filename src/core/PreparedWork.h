#pragma once

#include "core/EngineShutdown.h"
#include "core/SerialExecutor.h"

#include <QFuture>
#include <QString>
#include <optional>
#include <stop_token>
#include <utility>

namespace vesk {

// Work begun on a thread of its own for the GUI thread to take later, at most once: starting it again, dropping it
// or destroying it tells the work under way to stop, and so does the program's end.
template <typename Result>
class PreparedWork {
public:
    explicit PreparedWork(QString threadName) : m_executor(std::move(threadName), SerialExecutor::Role::engine) {}
    // Stops the work under way and waits for it.
    ~PreparedWork() { drop(); }
    PreparedWork(const PreparedWork&) = delete;
    PreparedWork& operator=(const PreparedWork&) = delete;

    // Runs `work(stop)`, which gives its result or none where it was stopped, in place of any earlier work.
    template <typename Work>
    void start(Work work)
    {
        drop();
        m_stop.emplace();
        m_work = m_executor.run([work = std::move(work), stopped = m_stop->get_token()] {
            const JoinedStop stop(stopped, EngineShutdown::stopToken());
            return work(stop.token());
        });
    }
    // Whether the result is worked out and waits to be taken.
    bool isReady() const { return m_stop && m_work.isValid() && m_work.isFinished() && m_work.resultCount() > 0; }
    // The result where it is ready; either way nothing stays prepared.
    std::optional<Result> take()
    {
        std::optional<Result> result = isReady() ? m_work.takeResult() : std::nullopt;
        drop();
        return result;
    }
    // `value` (a result taken, or what it took the place of) is freed on the work's own thread, after the work
    // under way: a long meeting's is megabytes in thousands of pieces, which freeing would hold the caller for.
    template <typename Value>
    void letGo(Value value)
    {
        m_executor.run([value = std::move(value)] {});
    }
    // Nothing stays prepared; the work under way stops.
    void drop()
    {
        if (m_stop)
            m_stop->request_stop();
        m_stop.reset();
        m_work = {};
    }

private:
    // Declared first, so that it is destroyed last, once the work under way has been told to stop.
    SerialExecutor m_executor;
    std::optional<std::stop_source> m_stop;
    QFuture<std::optional<Result>> m_work;
};

}  // namespace vesk
