#pragma once

#include <QString>
#include <optional>

namespace vesk {

// What dictation reads of the meeting session, and the one request it makes of it. The application adapts its
// transcription session to this; dictation holds it weakly and asks again at every press, so no change signal
// is needed.
class DictationMeetingSession {
public:
    virtual ~DictationMeetingSession() = default;

    // The session records a meeting or prepares the model for one.
    virtual bool isRecording() const = 0;
    // The session finishes a stopped meeting.
    virtual bool isProcessing() const = 0;
    // The note panel's own dictation is running.
    virtual bool isNoteDictating() const = 0;
    // The identifier of the workspace chosen in the session, if any.
    virtual std::optional<QString> selectedWorkspaceID() const = 0;
    // Asks the application to show the speech-model set-up.
    virtual void requestWhisperModelSetup() = 0;
};

}  // namespace vesk
