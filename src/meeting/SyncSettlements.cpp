#include "meeting/SyncSettlements.h"

#include "core/Async.h"
#include "meeting/MeetingFinisher.h"
#include "meeting/MeetingRun.h"

#include <QPointer>

namespace vesk {

SyncSettlements::SyncSettlements(const SessionStatus& status, const MeetingRun& run, MeetingFinisher& finisher,
                                 QObject* parent)
    : QObject(parent), m_status(status), m_run(run), m_finisher(finisher)
{
}

bool SyncSettlements::meetingWorkRuns() const
{
    const SessionStatus::Kind kind = m_status.kind();
    return kind == SessionStatus::Kind::loadingModel || kind == SessionStatus::Kind::recording
           || kind == SessionStatus::Kind::processing || m_finisher.runningFinishingWork().has_value();
}

void SyncSettlements::hold(const QString& meetingID, const QString& sentWords)
{
    m_held.insert(meetingID, sentWords);
    review();
}

void SyncSettlements::review()
{
    QStringList ready;
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it) {
        if (m_run.id() != it.key() || !meetingWorkRuns())
            ready.append(it.key());
    }
    // Settling may change the status, which comes back here: each is taken out before it is handed back.
    for (const QString& meetingID : std::as_const(ready)) {
        const QString sentWords = m_held.take(meetingID);
        emit due(meetingID, sentWords);
    }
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

}  // namespace vesk
