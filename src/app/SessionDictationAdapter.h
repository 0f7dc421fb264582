#pragma once

#include "dictation/DictationMeetingSession.h"

#include <QPointer>

namespace vesk {

class TranscriptionSession;

// What dictation reads of the meeting session. Dictation holds it for the life of the process while the session
// may go first at shutdown, so every answer checks that the session still exists (and reads as idle otherwise).
class SessionDictationAdapter final : public DictationMeetingSession {
public:
    explicit SessionDictationAdapter(TranscriptionSession& session);

    bool isRecording() const override;
    bool isProcessing() const override;
    // The note panel's own take records or is being transcribed.
    bool isNoteDictating() const override;
    std::optional<QString> selectedWorkspaceID() const override;
    void requestWhisperModelSetup() override;

private:
    QPointer<TranscriptionSession> m_session;
};

}  // namespace vesk
