#include "meeting/session/TranscriptionSession.h"

#include "meeting/base/PublishedValue.h"

// The setters of the published state: each stores and announces a value only when it differs.

namespace vesk {

void TranscriptionSession::setStatus(const Status& value)
{
    assignPublished(*this, m_status, value, &TranscriptionSession::statusChanged);
}

void TranscriptionSession::setSyncState(const SyncState& value)
{
    assignPublished(*this, m_syncState, value, &TranscriptionSession::syncStateChanged);
}

void TranscriptionSession::setHasSyncedThisTranscript(bool value)
{
    assignPublished(*this, m_hasSyncedThisTranscript, value, &TranscriptionSession::hasSyncedThisTranscriptChanged);
}

void TranscriptionSession::setViewingHistoryMeetingID(const std::optional<QString>& value)
{
    assignPublished(*this, m_viewingHistoryMeetingID, value, &TranscriptionSession::viewingHistoryMeetingIDChanged);
}

}  // namespace vesk
