#include "app/wiring/NotesWiring.h"

#include "dictation/DictationService.h"
#include "meeting/session/TranscriptionSession.h"
#include "notes/NoteCaptureSession.h"
#include "notes/PendingNotesStore.h"
#include "notes/views/FloatingNotePanelController.h"
#include "service/VeskRecorderAPI.h"
#include "speech/WhisperModelService.h"

namespace vesk {

SessionNoteAdapter::SessionNoteAdapter(TranscriptionSession& session, DictationService& dictation, QObject* parent)
    : NoteMeetingSession(parent), m_session(&session), m_dictation(dictation)
{
    TaskDraft* draft = &session.taskDraft();
    connect(draft, &TaskDraft::clientsChanged, this, &NoteMeetingSession::clientsChanged);
    connect(draft, &TaskDraft::clientsLoadStateChanged, this, &NoteMeetingSession::clientsLoadStateChanged);
    connect(draft, &TaskDraft::workspacesChanged, this, &NoteMeetingSession::selectedWorkspaceChanged);
    connect(draft, &TaskDraft::selectedWorkspacePickerIDChanged, this, &NoteMeetingSession::selectedWorkspaceChanged);
}

bool SessionNoteAdapter::isSignedIn() const
{
    return m_session && m_session->account().isSignedIn();
}

bool SessionNoteAdapter::isMeetingBusy() const
{
    if (!m_session)
        return true;
    const SessionStatus::Kind kind = m_session->status().kind();
    return kind == SessionStatus::Kind::loadingModel || kind == SessionStatus::Kind::recording
        || kind == SessionStatus::Kind::processing;
}

bool SessionNoteAdapter::isDictationBusy() const
{
    return m_dictation.isBusy();
}

std::optional<VeskWorkspace> SessionNoteAdapter::selectedWorkspace() const
{
    return m_session ? m_session->taskDraft().selectedWorkspace() : std::nullopt;
}

QList<VeskClientOption> SessionNoteAdapter::clients() const
{
    return m_session ? m_session->taskDraft().clients() : QList<VeskClientOption>();
}

SessionLoadState SessionNoteAdapter::clientsLoadState() const
{
    return m_session ? m_session->taskDraft().clientsLoadState() : SessionLoadState::idle();
}

QCoro::Task<> SessionNoteAdapter::loadWorkspaces()
{
    if (m_session)
        co_await m_session->taskDraft().loadWorkspaces();
}

QCoro::Task<> SessionNoteAdapter::loadClients()
{
    if (!m_session)
        co_return;
    // The await rule (core/Async.h): the awaited call is built from named values.
    const std::optional<VeskWorkspace> workspace = m_session->taskDraft().selectedWorkspace();
    auto loading = m_session->taskDraft().loadClients(workspace, false);
    co_await loading;
}

QCoro::Task<bool> SessionNoteAdapter::ensureSpeechModelReady()
{
    QPointer<TranscriptionSession> session = m_session;
    if (!session)
        co_return false;
    if (session->whisperModelService().state().kind() == WhisperModelService::State::checking) {
        co_await session->whisperModelService().refresh();
        if (!session)
            co_return false;
    }
    if (session->whisperModelService().state().kind() == WhisperModelService::State::ready)
        co_return true;
    session->modelSetup().openModelSetup();
    co_return false;
}

QCoro::Task<bool> SessionNoteAdapter::requestMicrophoneAccess()
{
    QPointer<TranscriptionSession> session = m_session;
    if (!session)
        co_return false;
    const bool granted = co_await session->requestMicrophoneAccess();
    co_return granted;
}

SessionNoteQueue::SessionNoteQueue(NoteCaptureSession& note, QObject* parent) : NoteQueue(parent), m_note(note)
{
    setPendingNotesCount(note.pendingNotesCount());
    connect(&note, &NoteCaptureSession::pendingNotesCountChanged, this, [this] {
        setPendingNotesCount(m_note.pendingNotesCount());
        emit changed();
    });
    connect(&note, &NoteCaptureSession::recentNotesLoadingChanged, this, [this] { setRecentNotesLoading(m_note.recentNotesLoading()); });
    connect(&note, &NoteCaptureSession::recentNotesErrorChanged, this, [this] { setRecentNotesError(m_note.recentNotesError()); });
    connect(&note, &NoteCaptureSession::recentRemoteNotesChanged, this, &SessionNoteQueue::mirrorRecentNotes);
}

void SessionNoteQueue::mirrorRecentNotes()
{
    QList<RemoteNote> notes;
    for (const VeskRemoteNote& remote : m_note.recentRemoteNotes())
        notes.append(RemoteNote{remote.id, remote.title, remote.content, remote.updated_at});
    setRecentRemoteNotes(notes);
}

int SessionNoteQueue::unsyncedCount() const
{
    return PendingNotesStore::unsyncedCount();
}

QList<QueuedNote> SessionNoteQueue::unsyncedNotes() const
{
    QList<QueuedNote> notes;
    for (const Note& note : PendingNotesStore::unsyncedNotes())
        notes.append(QueuedNote{note.id, note.content, note.syncStatus == Note::SyncStatus::failed});
    return notes;
}

void SessionNoteQueue::present()
{
    m_note.present();
}

QCoro::Task<> SessionNoteQueue::loadRecentNotes()
{
    co_await m_note.loadRecentNotes();
}

QCoro::Task<> SessionNoteQueue::runSync()
{
    co_await m_note.syncPendingNotes();
}

NotesWiring::NotesWiring(TranscriptionSession& session, DictationService& dictation, AudioSystem& audioSystem,
                         DesktopWindows& desktop)
    : m_meeting(std::make_unique<SessionNoteAdapter>(session, dictation)),
      m_note(std::make_unique<NoteCaptureSession>(VeskRecorderAPI::shared(), audioSystem)),
      m_panel(std::make_unique<FloatingNotePanelController>(*m_note, *m_meeting, desktop)),
      m_queue(std::make_unique<SessionNoteQueue>(*m_note))
{
    m_note->setMeetingSession(m_meeting.get());
    m_note->setPanel(*m_panel);
    NoteQueue* queue = m_queue.get();
    NoteCaptureSession* note = m_note.get();
    QObject::connect(&session.account(), &SessionAccount::signedIn, queue, [queue] { queue->syncPendingNotes(); });
    QObject::connect(&session.account(), &SessionAccount::backgroundServicesStarted, queue, [queue, note] {
        note->refreshPendingNotesCount();
        queue->syncPendingNotes();
    });
}

NotesWiring::~NotesWiring() = default;

}  // namespace vesk
