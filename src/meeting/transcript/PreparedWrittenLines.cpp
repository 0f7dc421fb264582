#include "meeting/transcript/PreparedWrittenLines.h"

namespace vesk {

void PreparedWrittenLines::prepare(const QList<TranscriptSegment>& lines)
{
    m_writesAtStart = WrittenLines::onThisThread().writes();
    // The list is shared, not copied: lines changed here meanwhile are copied away from what the worker reads.
    m_work.start([lines](std::stop_token stop) {
        return WrittenLines::of(PersistedTranscriptSegment::fromSegments(lines), std::move(stop));
    });
}

bool PreparedWrittenLines::isReady() const
{
    return m_work.isReady();
}

void PreparedWrittenLines::useIfReady()
{
    WrittenLines& written = WrittenLines::onThisThread();
    const bool nothingWritten = written.writes() == m_writesAtStart;
    std::optional<WrittenLines> prepared = m_work.take();
    if (!prepared)
        return;
    // The lines this thread wrote last (another meeting's), or the text not taken, are freed off this thread.
    m_work.letGo(nothingWritten ? written.keep(std::move(*prepared)) : std::move(*prepared));
}

void PreparedWrittenLines::drop()
{
    m_work.drop();
}

}  // namespace vesk
