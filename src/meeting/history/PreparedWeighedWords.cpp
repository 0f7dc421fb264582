#include "meeting/history/PreparedWeighedWords.h"

#include "core/EngineShutdown.h"

namespace vesk {

PreparedWeighedWords::~PreparedWeighedWords()
{
    drop();
}

void PreparedWeighedWords::prepare(const QList<TranscriptSegment>& lines)
{
    drop();
    m_stop.emplace();
    m_weighingsAtStart = WeighedWords::weighingsOnThisThread();
    m_work = m_executor.run([lines, stopped = m_stop->get_token()] {
        const JoinedStop stop(stopped, EngineShutdown::stopToken());
        return WeighedWords::of(lines, stop.token());
    });
}

bool PreparedWeighedWords::isReady() const
{
    return m_stop && m_work.isValid() && m_work.isFinished() && m_work.resultCount() > 0;
}

void PreparedWeighedWords::useIfReady()
{
    if (isReady() && WeighedWords::weighingsOnThisThread() == m_weighingsAtStart) {
        if (std::optional<WeighedWords> prepared = m_work.takeResult())
            WeighedWords::keepOnThisThread(std::move(*prepared));
    }
    drop();
}

void PreparedWeighedWords::drop()
{
    if (m_stop)
        m_stop->request_stop();
    m_stop.reset();
    m_work = {};
}

}  // namespace vesk
