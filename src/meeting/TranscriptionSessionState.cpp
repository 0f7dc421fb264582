#include "meeting/TranscriptionSession.h"

// The setters of the published state: each stores and announces a value only when it differs.

namespace vesk {

void TranscriptionSession::setStatus(const Status& value)
{
    assignPublished(*this, m_status, value, &TranscriptionSession::statusChanged);
}

void TranscriptionSession::setMeetingDate(const QString& value)
{
    assignPublished(*this, m_meetingDate, value, &TranscriptionSession::meetingDateChanged);
}

void TranscriptionSession::setShowWhisperModelSetup(bool value)
{
    assignPublished(*this, m_showWhisperModelSetup, value, &TranscriptionSession::showWhisperModelSetupChanged);
}

void TranscriptionSession::setIsGeneratingMeetingCoachRecap(bool value)
{
    assignPublished(*this, m_isGeneratingMeetingCoachRecap, value,
                    &TranscriptionSession::isGeneratingMeetingCoachRecapChanged);
}

void TranscriptionSession::setLaunchAtLoginEnabled(bool value)
{
    assignPublished(*this, m_launchAtLoginEnabled, value, &TranscriptionSession::launchAtLoginEnabledChanged);
}

void TranscriptionSession::setLaunchAtLoginRequiresApproval(bool value)
{
    assignPublished(*this, m_launchAtLoginRequiresApproval, value,
                    &TranscriptionSession::launchAtLoginRequiresApprovalChanged);
}

void TranscriptionSession::setLaunchAtLoginError(const std::optional<QString>& value)
{
    assignPublished(*this, m_launchAtLoginError, value, &TranscriptionSession::launchAtLoginErrorChanged);
}

void TranscriptionSession::setSyncState(const SyncState& value)
{
    assignPublished(*this, m_syncState, value, &TranscriptionSession::syncStateChanged);
}

void TranscriptionSession::setHasSyncedThisTranscript(bool value)
{
    assignPublished(*this, m_hasSyncedThisTranscript, value, &TranscriptionSession::hasSyncedThisTranscriptChanged);
}

void TranscriptionSession::setCalendarClientMatchHint(const std::optional<QString>& value)
{
    assignPublished(*this, m_calendarClientMatchHint, value, &TranscriptionSession::calendarClientMatchHintChanged);
}

void TranscriptionSession::setViewingHistoryMeetingID(const std::optional<QString>& value)
{
    assignPublished(*this, m_viewingHistoryMeetingID, value, &TranscriptionSession::viewingHistoryMeetingIDChanged);
}

std::optional<QString> TranscriptionSession::takePendingPrepEventKey()
{
    const std::optional<QString> key = m_pendingPrepEventKey;
    setPendingPrepEventKey(std::nullopt);
    return key;
}

void TranscriptionSession::setPendingPrepEventKey(const std::optional<QString>& value)
{
    assignPublished(*this, m_pendingPrepEventKey, value, &TranscriptionSession::pendingPrepEventKeyChanged);
}

void TranscriptionSession::setEditingThemSpeakerIndex(const std::optional<qint64>& value)
{
    assignPublished(*this, m_editingThemSpeakerIndex, value, &TranscriptionSession::editingThemSpeakerIndexChanged);
}

void TranscriptionSession::setEditingThemSpeakerName(const QString& value)
{
    assignPublished(*this, m_editingThemSpeakerName, value, &TranscriptionSession::editingThemSpeakerNameChanged);
}

void TranscriptionSession::setEditingSpeakerContactChoice(const QString& value)
{
    assignPublished(*this, m_editingSpeakerContactChoice, value,
                    &TranscriptionSession::editingSpeakerContactChoiceChanged);
}

}  // namespace vesk
