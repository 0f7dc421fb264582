#include "meeting/session/SyncSettlements.h"

#include "core/Async.h"
#include "meeting/finishing/MeetingFinisher.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/transcript/Transcript.h"

#include <QList>
#include <utility>

namespace vesk {

SyncSettlements::SyncSettlements(const SessionStatus& status, const MeetingRun& run, MeetingFinisher& finisher,
                                 QObject* parent)
    : QObject(parent), m_status(status), m_run(run), m_finisher(finisher)
{
}

std::optional<SyncSettlements::SyncOut> SyncSettlements::syncOut(const QString& meetingID) const
{
    if (const auto out = m_out.constFind(meetingID); out != m_out.constEnd())
        return *out;
    return std::nullopt;
}

SyncSettlements::OutMark::OutMark(SyncSettlements& settlements, std::optional<QString> meetingID, SyncOut out)
    : m_settlements(&settlements), m_meetingID(std::move(meetingID)), m_attempt(out.attempt)
{
    if (m_meetingID)
        settlements.m_out.insert(*m_meetingID, std::move(out));
}

void SyncSettlements::OutMark::end()
{
    if (m_settlements && m_meetingID) {
        QHash<QString, SyncOut>& out = m_settlements->m_out;
        if (const auto mark = out.constFind(*m_meetingID); mark != out.constEnd() && mark->attempt == m_attempt)
            out.erase(mark);
    }
    m_meetingID.reset();
}

bool SyncSettlements::meetingWorkRuns() const
{
    const SessionStatus::Kind kind = m_status.kind();
    return kind == SessionStatus::Kind::loadingModel || kind == SessionStatus::Kind::recording
           || kind == SessionStatus::Kind::processing || m_finisher.runningFinishingWork().has_value();
}

void SyncSettlements::hold(const QString& meetingID, const QString& sentLines)
{
    m_held.insert(meetingID, sentLines);
    review();
}

void SyncSettlements::review()
{
    // Settling may change the status, which comes back here: every success due is taken out before the first is
    // handed back, so none is handed back twice.
    QList<std::pair<QString, QString>> ready;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (m_run.id() != it.key() || !meetingWorkRuns()) {
            ready.append({it.key(), it.value()});
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [meetingID, sentLines] : std::as_const(ready))
        emit due(meetingID, sentLines);
    if (m_held.isEmpty() || m_awaitsFinishingWork || !m_finisher.runningFinishingWork())
        return;
    m_awaitsFinishingWork = true;
    SharedTask<>([self = QPointer<SyncSettlements>(this)](CancellationToken) -> QCoro::Task<> {
        co_await self->m_finisher.finishingWorkEnded();
        if (!self)
            co_return;
        self->m_awaitsFinishingWork = false;
        self->review();
    });
}

QString SyncSettlements::digestOfLinesShown(const Transcript& transcript)
{
    const qsizetype unchanged = m_linesShownRevision ? transcript.rowsUnchangedSince(*m_linesShownRevision) : 0;
    m_linesShownRevision = transcript.revision();
    return m_linesShown.of(transcript.textForDisk(), unchanged);
}

}  // namespace vesk
