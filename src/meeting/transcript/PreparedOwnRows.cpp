#include "meeting/transcript/PreparedOwnRows.h"

namespace vesk {

namespace {

// Rows copied between two looks at the stop: a long meeting is let go of soon after it is left.
constexpr qsizetype rowsBetweenStopChecks = 1024;

}  // namespace

void PreparedOwnRows::prepare(const QList<TranscriptSegment>& rows, quint64 rowsChanges)
{
    m_rowsChanges = rowsChanges;
    m_work.start([rows](std::stop_token stop) -> std::optional<QList<TranscriptSegment>> {
        QList<TranscriptSegment> own;
        own.reserve(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i % rowsBetweenStopChecks == 0 && stop.stop_requested())
                return std::nullopt;
            own.append(rows.at(i));
        }
        return own;
    });
}

std::optional<QList<TranscriptSegment>> PreparedOwnRows::take(quint64 rowsChanges)
{
    std::optional<QList<TranscriptSegment>> own = m_work.take();
    if (rowsChanges != m_rowsChanges)
        return std::nullopt;
    return own;
}

}  // namespace vesk
