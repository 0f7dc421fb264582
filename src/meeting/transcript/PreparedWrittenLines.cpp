#include "meeting/transcript/PreparedWrittenLines.h"

#include "core/EngineShutdown.h"

namespace vesk {

PreparedWrittenLines::~PreparedWrittenLines()
{
    drop();
}

void PreparedWrittenLines::prepare(const QList<PersistedTranscriptSegment>& lines)
{
    drop();
    m_stop.emplace();
    m_writesAtStart = WrittenLines::onThisThread().writes();
    m_work = m_executor.run([lines, stopped = m_stop->get_token()] {
        const JoinedStop stop(stopped, EngineShutdown::stopToken());
        return WrittenLines::of(lines, stop.token());
    });
}

bool PreparedWrittenLines::isReady() const
{
    return m_stop && m_work.isValid() && m_work.isFinished() && m_work.resultCount() > 0;
}

void PreparedWrittenLines::useIfReady()
{
    WrittenLines& written = WrittenLines::onThisThread();
    if (isReady() && written.writes() == m_writesAtStart) {
        if (std::optional<WrittenLines> prepared = m_work.takeResult())
            written.keep(std::move(*prepared));
    }
    drop();
}

void PreparedWrittenLines::drop()
{
    if (m_stop)
        m_stop->request_stop();
    m_stop.reset();
    m_work = {};
}

}  // namespace vesk
