#pragma once

#include "meeting/base/SessionStates.h"
#include "service/VeskAccountRecords.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

namespace vesk {

// What the note session and its panel use of the meeting session and of the program around it: whether a note
// may be opened now, the workspace and its client list, the speech-model check and the microphone permission.
// The application adapts its transcription session to this. GUI thread only.
class NoteMeetingSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isSignedIn() const = 0;
    // A meeting loads its model, records or is being finished.
    virtual bool isMeetingBusy() const = 0;
    // Hotkey dictation listens, transcribes or loads its model.
    virtual bool isDictationBusy() const = 0;
    virtual std::optional<VeskWorkspace> selectedWorkspace() const = 0;
    virtual QList<VeskClientOption> clients() const = 0;
    virtual SessionLoadState clientsLoadState() const = 0;

    // Never throw; the outcome lands in the published state above.
    virtual QCoro::Task<> loadWorkspaces() = 0;
    // The selected workspace's clients for the meeting (not the task form).
    virtual QCoro::Task<> loadClients() = 0;
    // Whether the speech models are ready, refreshing a check still under way; when they are not, the model
    // set-up is shown and the answer is false.
    virtual QCoro::Task<bool> ensureSpeechModelReady() = 0;
    virtual QCoro::Task<bool> requestMicrophoneAccess() = 0;

signals:
    void clientsChanged();
    void clientsLoadStateChanged();
    void selectedWorkspaceChanged();
};

// The note panel window as the session drives it.
class NotePanel {
public:
    virtual ~NotePanel() = default;
    // Shows the panel (built on first use) and gives it the keyboard focus.
    virtual void show() = 0;
    virtual void hide() = 0;
    // No window: the session works without one.
    static NotePanel& none();
};

}  // namespace vesk
