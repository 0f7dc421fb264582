#pragma once

#include "app/mainwindow/NoteQueue.h"
#include "notes/NoteMeetingSession.h"

#include <QPointer>
#include <memory>

namespace vesk {

class AudioSystem;
class DesktopWindows;
class DictationService;
class FloatingNotePanelController;
class NoteCaptureSession;
class TranscriptionSession;

// The transcription session as the note session sees it, with hotkey dictation's busy state beside it.
class SessionNoteAdapter final : public NoteMeetingSession {
    Q_OBJECT
public:
    SessionNoteAdapter(TranscriptionSession& session, DictationService& dictation, QObject* parent = nullptr);

    bool isSignedIn() const override;
    bool isMeetingBusy() const override;
    bool isDictationBusy() const override;
    std::optional<VeskWorkspace> selectedWorkspace() const override;
    QList<VeskClientOption> clients() const override;
    SessionLoadState clientsLoadState() const override;
    QCoro::Task<> loadWorkspaces() override;
    QCoro::Task<> loadClients() override;
    QCoro::Task<bool> ensureSpeechModelReady() override;
    QCoro::Task<bool> requestMicrophoneAccess() override;

private:
    QPointer<TranscriptionSession> m_session;
    DictationService& m_dictation;
};

// The main window's note queue over the note session: its counts and lists mirror the session's, its sync is the
// session's (one at a time, guarded here and there).
class SessionNoteQueue final : public NoteQueue {
    Q_OBJECT
public:
    explicit SessionNoteQueue(NoteCaptureSession& note, QObject* parent = nullptr);

    int unsyncedCount() const override;
    QList<QueuedNote> unsyncedNotes() const override;
    void present() override;
    QCoro::Task<> loadRecentNotes() override;

protected:
    QCoro::Task<> runSync() override;

private:
    void mirrorRecentNotes();
    NoteCaptureSession& m_note;
};

// Quick notes in the running program: the one note session, its panel and the queue the main window and the tray
// show, following the account: after a sign-in the notes queued while signed out go up; at the background
// start the count is read afresh and the upload starts without holding up the rest. Both uploads go through the
// queue's one-at-a-time sync. Made once in `runApplication`; outlives the windows that show it.
class NotesWiring {
public:
    // The note's microphone records from `audioSystem`; the panel is shown on every desktop through `desktop`.
    NotesWiring(TranscriptionSession& session, DictationService& dictation, AudioSystem& audioSystem,
                DesktopWindows& desktop);
    ~NotesWiring();

    NoteCaptureSession& noteSession() const { return *m_note; }
    // The queue the main window and the tray show: the count, its change signal and the "New Note" tile.
    NoteQueue& queue() const { return *m_queue; }

private:
    std::unique_ptr<SessionNoteAdapter> m_meeting;
    std::unique_ptr<NoteCaptureSession> m_note;
    std::unique_ptr<FloatingNotePanelController> m_panel;
    std::unique_ptr<SessionNoteQueue> m_queue;
};

}  // namespace vesk
