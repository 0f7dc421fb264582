#include "app/ports/SessionDictationAdapter.h"

#include "meeting/session/TranscriptionSession.h"
#include "notes/NoteCaptureSession.h"

namespace vesk {

SessionDictationAdapter::SessionDictationAdapter(TranscriptionSession& session, NoteCaptureSession& note)
    : m_session(&session), m_note(&note)
{
}

bool SessionDictationAdapter::isRecording() const
{
    return m_session && m_session->isRecording();
}

bool SessionDictationAdapter::isProcessing() const
{
    return m_session && m_session->status().kind() == SessionStatus::Kind::processing;
}

bool SessionDictationAdapter::isNoteDictating() const
{
    return m_note && (m_note->isDictating() || m_note->isTranscribingChunk());
}

std::optional<QString> SessionDictationAdapter::selectedWorkspaceID() const
{
    if (!m_session)
        return std::nullopt;
    const std::optional<VeskWorkspace> workspace = m_session->taskDraft().selectedWorkspace();
    if (!workspace)
        return std::nullopt;
    return workspace->id;
}

void SessionDictationAdapter::requestWhisperModelSetup()
{
    if (m_session)
        m_session->modelSetup().openModelSetup();
}

}  // namespace vesk
