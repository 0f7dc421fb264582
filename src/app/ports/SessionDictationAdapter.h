#pragma once

#include "dictation/DictationMeetingSession.h"

#include <QPointer>

namespace vesk {

class NoteCaptureSession;
class TranscriptionSession;

// What dictation reads of the meeting session and the quick note. Dictation holds it for the life of the process
// while the session and the note may go first at shutdown, so every answer checks that they still exist (and
// reads as idle otherwise).
class SessionDictationAdapter final : public DictationMeetingSession {
public:
    SessionDictationAdapter(TranscriptionSession& session, NoteCaptureSession& note);

    bool isRecording() const override;
    bool isProcessing() const override;
    // The note panel's own take records or is being transcribed.
    bool isNoteDictating() const override;
    std::optional<QString> selectedWorkspaceID() const override;
    void requestWhisperModelSetup() override;

private:
    QPointer<TranscriptionSession> m_session;
    QPointer<NoteCaptureSession> m_note;
};

}  // namespace vesk
