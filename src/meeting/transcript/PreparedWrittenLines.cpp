#include "meeting/transcript/PreparedWrittenLines.h"

namespace vesk {

void PreparedWrittenLines::prepare(const QList<PersistedTranscriptSegment>& lines)
{
    m_writesAtStart = WrittenLines::onThisThread().writes();
    m_work.start([lines](std::stop_token stop) { return WrittenLines::of(lines, std::move(stop)); });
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
