#include "app/SessionDictationAdapter.h"

#include "meeting/TranscriptionSession.h"
#include "notes/NoteCaptureSession.h"

namespace vesk {

SessionDictationAdapter::SessionDictationAdapter(TranscriptionSession& session) : m_session(&session) {}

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
    const NoteCaptureSession* note = m_session ? m_session->noteCapture() : nullptr;
    return note && (note->isDictating() || note->isTranscribingChunk());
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
        m_session->openModelSetup();
}

}  // namespace vesk
