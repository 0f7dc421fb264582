#include "meeting/history/PreparedWeighedWords.h"

namespace vesk {

void PreparedWeighedWords::prepare(const QList<TranscriptSegment>& lines)
{
    m_weighingsAtStart = WeighedWords::weighingsOnThisThread();
    m_work.start([lines](std::stop_token stop) { return WeighedWords::of(lines, std::move(stop)); });
}

bool PreparedWeighedWords::isReady() const
{
    return m_work.isReady();
}

void PreparedWeighedWords::useIfReady()
{
    const bool nothingWeighed = WeighedWords::weighingsOnThisThread() == m_weighingsAtStart;
    std::optional<WeighedWords> prepared = m_work.take();
    if (!prepared)
        return;
    // The texts this thread weighed last (another meeting's), or the ones not taken, are freed off this thread.
    m_work.letGo(nothingWeighed ? WeighedWords::keepOnThisThread(std::move(*prepared)) : std::move(*prepared));
}

void PreparedWeighedWords::drop()
{
    m_work.drop();
}

}  // namespace vesk
