// Opening the panel, the draft, saving through the offline queue, sending the queue and the recent notes.
#include "notes/NoteCaptureSession.h"

#include "audio/AudioCaptureService.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "meeting/base/PublishedValue.h"
#include "notes/NoteDraftStore.h"
#include "notes/NoteTexts.h"
#include "notes/PendingNotesStore.h"
#include "service/VeskJson.h"
#include "service/VeskRecorderAPI.h"

#include <QCoroSignal>

namespace vesk {

namespace {

class NoPanel final : public NotePanel {
public:
    void show() override {}
    void hide() override {}
};

std::optional<QString> nonEmpty(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Clears a flag however the coroutine that set it ends.
struct FlagHolder {
    QPointer<QObject> owner;
    bool* flag;
    ~FlagHolder()
    {
        if (owner)
            *flag = false;
    }
};

}  // namespace

NotePanel& NotePanel::none()
{
    static NoPanel instance;
    return instance;
}

NoteCaptureSession::NoteCaptureSession(VeskRecorderAPI& api, AudioSystem& audioSystem, QObject* parent)
    : QObject(parent), m_api(api), m_micCapture(std::make_unique<AudioCaptureService>(audioSystem)),
      m_panel(&NotePanel::none())
{
}

NoteCaptureSession::~NoteCaptureSession()
{
    cancelAutosaveTasks();
    if (m_micWatchdogTask)
        m_micWatchdogTask->cancel();
    m_micCapture->setOnAudioLevel({});
}

void NoteCaptureSession::setMeetingSession(NoteMeetingSession* meeting)
{
    m_meeting = meeting;
    refreshPendingNotesCount();
}

// ---- Published state ----

void NoteCaptureSession::setIsPresented(bool value) { assignPublished(*this, m_isPresented, value, &NoteCaptureSession::isPresentedChanged); }
void NoteCaptureSession::setIsDictating(bool value) { assignPublished(*this, m_isDictating, value, &NoteCaptureSession::isDictatingChanged); }
void NoteCaptureSession::setIsTranscribingChunk(bool value) { assignPublished(*this, m_isTranscribingChunk, value, &NoteCaptureSession::isTranscribingChunkChanged); }
void NoteCaptureSession::setIsLoadingModel(bool value) { assignPublished(*this, m_isLoadingModel, value, &NoteCaptureSession::isLoadingModelChanged); }
void NoteCaptureSession::setIsReceivingAudio(bool value) { assignPublished(*this, m_isReceivingAudio, value, &NoteCaptureSession::isReceivingAudioChanged); }
void NoteCaptureSession::setIsMicStalled(bool value) { assignPublished(*this, m_isMicStalled, value, &NoteCaptureSession::isMicStalledChanged); }
void NoteCaptureSession::setSaveError(const std::optional<QString>& value) { assignPublished(*this, m_saveError, value, &NoteCaptureSession::saveErrorChanged); }
void NoteCaptureSession::setIsSaving(bool value) { assignPublished(*this, m_isSaving, value, &NoteCaptureSession::isSavingChanged); }
void NoteCaptureSession::setPendingNotesCount(int value) { assignPublished(*this, m_pendingNotesCount, value, &NoteCaptureSession::pendingNotesCountChanged); }
void NoteCaptureSession::setRestoredDraftMessage(const std::optional<QString>& value) { assignPublished(*this, m_restoredDraftMessage, value, &NoteCaptureSession::restoredDraftMessageChanged); }
void NoteCaptureSession::setRecentNotesLoading(bool value) { assignPublished(*this, m_recentNotesLoading, value, &NoteCaptureSession::recentNotesLoadingChanged); }
void NoteCaptureSession::setRecentNotesError(const std::optional<QString>& value) { assignPublished(*this, m_recentNotesError, value, &NoteCaptureSession::recentNotesErrorChanged); }

void NoteCaptureSession::setRecentRemoteNotes(const QList<VeskRemoteNote>& value)
{
    m_recentRemoteNotes = value;
    emit recentRemoteNotesChanged();
}

void NoteCaptureSession::setContent(const QString& value)
{
    if (m_content == value)
        return;
    m_content = value;
    emit contentChanged();
    setRestoredDraftMessage(std::nullopt);
    scheduleAutosave();
}

void NoteCaptureSession::setSelectedClientPickerID(const QString& value)
{
    if (m_selectedClientPickerID == value)
        return;
    m_selectedClientPickerID = value;
    emit selectedClientPickerIDChanged();
    scheduleAutosave();
}

void NoteCaptureSession::refreshPendingNotesCount()
{
    setPendingNotesCount(PendingNotesStore::unsyncedCount());
}

// ---- Panel ----

void NoteCaptureSession::present()
{
    if (!m_meeting || !m_meeting->isSignedIn() || m_meeting->isMeetingBusy() || m_meeting->isDictationBusy())
        return;
    // Opening again while open would reload the draft over newer text and start a second take.
    if (m_isPresented) {
        m_panel->show();
        return;
    }
    setSaveError(std::nullopt);
    setIsSaving(false);
    setIsReceivingAudio(false);
    setRestoredDraftMessage(std::nullopt);
    setIsPresented(true);
    m_panel->show();
    const bool restored = restoreDraft();
    openPanelTask(restored, ++m_opening);
}

bool NoteCaptureSession::restoreDraft()
{
    // The text is set directly: restoring is not an edit and must not write the draft back.
    const std::optional<NoteDraft> draft = NoteDraftStore::load();
    const QString content = draft ? draft->content : QString();
    const QString client = draft ? draft->clientId.value_or(QString())
                                 : SettingsStore::stringValue(SettingsKeys::lastClientID).value_or(QString());
    if (m_content != content) {
        m_content = content;
        emit contentChanged();
    }
    if (m_selectedClientPickerID != client) {
        m_selectedClientPickerID = client;
        emit selectedClientPickerIDChanged();
    }
    m_usedSpokenInput = draft && draft->usedSpokenInput;
    setUnsentNoteId(std::nullopt);
    if (draft)
        setRestoredDraftMessage(QString::fromUtf8(NoteTexts::restoredDraft));
    // The restore itself scheduled nothing, but an earlier panel's debounce may still be waiting.
    cancelAutosaveTasks();
    return draft.has_value();
}

QCoro::Task<> NoteCaptureSession::openPanelTask(bool restored, quint64 opening)
{
    QPointer<NoteCaptureSession> self(this);
    QPointer<NoteMeetingSession> meeting = m_meeting;
    if (!meeting)
        co_return;
    co_await meeting->loadWorkspaces();
    if (!self || !meeting)
        co_return;
    co_await meeting->loadClients();
    if (!self)
        co_return;
    validateClientSelection();
    // A later opening owns the timers and the take; a closed panel starts neither.
    if (opening != m_opening || !m_isPresented)
        co_return;
    cancelAutosaveTasks();
    m_periodicAutosaveTask = CancellationToken();
    periodicAutosaveLoop(*m_periodicAutosaveTask);
    if (!restored)
        co_await startDictation();
}

void NoteCaptureSession::validateClientSelection()
{
    if (!m_meeting)
        return;
    const QString chosen = m_selectedClientPickerID.trimmed();
    if (chosen.isEmpty())
        return;
    const QList<VeskClientOption> clients = m_meeting->clients();
    const bool known = std::any_of(clients.begin(), clients.end(), [&chosen](const VeskClientOption& c) { return c.id == chosen; });
    if (!known)
        setSelectedClientPickerID(QString());
}

QString NoteCaptureSession::noteIdentifierForSave() const
{
    if (m_unsentNoteId && PendingNotesStore::contains(*m_unsentNoteId))
        return *m_unsentNoteId;
    return Note::newIdentifier();
}

QCoro::Task<> NoteCaptureSession::save()
{
    QPointer<NoteCaptureSession> self(this);
    // The button is disabled while saving; a second call from elsewhere must not send the note again.
    if (m_isSaving)
        co_return;
    const bool takePending = m_isDictating || m_isTranscribingChunk;
    if (m_content.trimmed().isEmpty() && !takePending) {
        setSaveError(QString::fromUtf8(NoteTexts::emptyNote));
        co_return;
    }
    if (!m_meeting)
        co_return;
    setIsSaving(true);
    const std::optional<VeskAPICredentials> credentials = co_await m_api.apiCredentials();
    if (!self)
        co_return;
    if (!credentials) {
        setIsSaving(false);
        setSaveError(QString::fromUtf8(NoteTexts::signInFirst));
        co_return;
    }
    setSaveError(std::nullopt);
    // The note is what the panel holds once the last take has landed, not the text before it.
    co_await stopAndLandTakes();
    if (!self)
        co_return;
    const QString text = m_content.trimmed();
    if (text.isEmpty()) {
        setIsSaving(false);
        setSaveError(QString::fromUtf8(NoteTexts::emptyNote));
        co_return;
    }
    const std::optional<QString> clientId = nonEmpty(m_selectedClientPickerID);
    if (clientId)
        AppSettings::setLastClientID(clientId);
    const std::optional<VeskWorkspace> workspace = m_meeting ? m_meeting->selectedWorkspace() : std::nullopt;

    Note note;
    note.id = noteIdentifierForSave();
    // The sync may be sending the queued copy right now: wait for it, and when the service took that copy and
    // it says the same, this save is done.
    if (m_sending.contains(note.id)) {
        const QList<Note> queued = PendingNotesStore::load();
        const auto copy = std::find_if(queued.begin(), queued.end(), [&note](const Note& n) { return n.id == note.id; });
        const QString sentText = copy != queued.end() ? copy->content : QString();
        co_await waitForSendOf(note.id);
        if (!self)
            co_return;
        if (!PendingNotesStore::contains(note.id)) {
            if (sentText == text) {
                co_await finishSavedNote();
                co_return;
            }
            note.id = Note::newIdentifier();
        }
    }
    note.content = text;
    note.clientId = clientId;
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.source = m_usedSpokenInput ? Note::Source::spoken : Note::Source::typed;
    note.syncStatus = Note::SyncStatus::pending;
    if (workspace && !workspace->id.isEmpty())
        note.accountId = workspace->id;
    PendingNotesStore::upsert(note);
    refreshPendingNotesCount();
    NoteDraftStore::remove();

    const SendResult result = co_await send(note, credentials->baseURL, credentials->token);
    if (!self)
        co_return;
    if (result.outcome == SendOutcome::accepted) {
        PendingNotesStore::remove(note.id);
        refreshPendingNotesCount();
        co_await finishSavedNote();
        co_return;
    }
    note.syncStatus = Note::SyncStatus::failed;
    PendingNotesStore::upsert(note);
    refreshPendingNotesCount();
    setUnsentNoteId(note.id);
    setSaveError(result.error);
    setIsSaving(false);
}

QCoro::Task<> NoteCaptureSession::finishSavedNote()
{
    QPointer<NoteCaptureSession> self(this);
    setUnsentNoteId(std::nullopt);
    cancelAutosaveTasks();
    setIsPresented(false);
    m_panel->hide();
    co_await loadRecentNotes();
    if (self)
        setIsSaving(false);
}

QCoro::Task<> NoteCaptureSession::discard()
{
    QPointer<NoteCaptureSession> self(this);
    // No debounce may write the draft back while the take stops.
    cancelAutosaveTasks();
    NoteDraftStore::remove();
    co_await stopAndLandTakes();
    if (!self)
        co_return;
    cancelAutosaveTasks();
    // A copy queued by a failed save stays queued and is sent later: the user pressed Save for it.
    setUnsentNoteId(std::nullopt);
    setIsPresented(false);
    m_panel->hide();
}

void NoteCaptureSession::setUnsentNoteId(const std::optional<QString>& value)
{
    const bool wasWaiting = m_unsentNoteId.has_value();
    m_unsentNoteId = value;
    if (wasWaiting != m_unsentNoteId.has_value())
        emit isWaitingToSendChanged();
}

QCoro::Task<> NoteCaptureSession::closePanel()
{
    QPointer<NoteCaptureSession> self(this);
    co_await stopAndLandTakes();
    if (!self)
        co_return;
    saveDraftNow();
    cancelAutosaveTasks();
    setIsPresented(false);
}

// ---- Queue and recent notes ----

QCoro::Task<NoteCaptureSession::SendResult> NoteCaptureSession::send(Note note, QString baseURL, QString token)
{
    QPointer<NoteCaptureSession> self(this);
    m_sending.insert(note.id);
    SendResult result;
    try {
        co_await m_api.createNote(note, baseURL, token);
        result.outcome = SendOutcome::accepted;
    } catch (const VeskDecodingError&) {
        // The service answered 2xx: it has the note, only its answer did not read. Sending it again would
        // make a second copy.
        result.outcome = SendOutcome::accepted;
    } catch (const VeskRecorderError& error) {
        // Out of reach, the note waits on this computer, and the panel's line that says so is the whole message:
        // the main window already says that the service can't be reached.
        if (!error.isUnreachable())
            result.error = error.description();
    } catch (const Error& error) {
        result.error = error.description();
    }
    if (self) {
        m_sending.remove(note.id);
        emit sendFinished();
    }
    co_return result;
}

QCoro::Task<> NoteCaptureSession::waitForSendOf(QString id)
{
    QPointer<NoteCaptureSession> self(this);
    while (self && m_sending.contains(id))
        co_await qCoro(this, &NoteCaptureSession::sendFinished);
}

QCoro::Task<> NoteCaptureSession::syncPendingNotes()
{
    QPointer<NoteCaptureSession> self(this);
    if (m_isSyncing || !m_meeting)
        co_return;
    FlagHolder running{this, &m_isSyncing};
    m_isSyncing = true;
    const std::optional<VeskAPICredentials> credentials = co_await m_api.apiCredentials();
    if (!self || !credentials)
        co_return;
    QList<Note> waiting = PendingNotesStore::load();
    waiting.removeIf([](const Note& note) { return !note.isUnsynced(); });
    if (waiting.isEmpty()) {
        refreshPendingNotesCount();
        co_return;
    }
    for (const Note& snapshot : waiting) {
        // A save may have sent, replaced or be sending this note since the snapshot: send what is queued now.
        if (m_sending.contains(snapshot.id))
            continue;
        const QList<Note> queued = PendingNotesStore::load();
        const auto current = std::find_if(queued.begin(), queued.end(), [&snapshot](const Note& n) { return n.id == snapshot.id; });
        if (current == queued.end() || !current->isUnsynced())
            continue;
        Note note = *current;
        const SendResult result = co_await send(note, credentials->baseURL, credentials->token);
        if (!self)
            co_return;
        if (result.outcome == SendOutcome::accepted) {
            PendingNotesStore::remove(note.id);
        } else if (PendingNotesStore::contains(note.id)) {
            note.syncStatus = Note::SyncStatus::failed;
            PendingNotesStore::upsert(note);
        }
    }
    refreshPendingNotesCount();
    co_await loadRecentNotes();
}

QCoro::Task<> NoteCaptureSession::loadRecentNotes()
{
    QPointer<NoteCaptureSession> self(this);
    if (!m_meeting)
        co_return;
    const std::optional<VeskAPICredentials> credentials = co_await m_api.apiCredentials();
    if (!self)
        co_return;
    if (!credentials) {
        setRecentRemoteNotes({});
        co_return;
    }
    setRecentNotesLoading(true);
    setRecentNotesError(std::nullopt);
    const std::optional<VeskWorkspace> workspace = m_meeting ? m_meeting->selectedWorkspace() : std::nullopt;
    try {
        // The await rule (core/Async.h): the call's arguments are named values.
        const QString workspaceID = workspace ? workspace->id : QString();
        auto fetching = m_api.fetchRecentNotes(workspaceID, credentials->baseURL, credentials->token);
        const VeskNotesListResponse list = co_await fetching;
        if (!self)
            co_return;
        setRecentRemoteNotes(list.items);
    } catch (const Error& error) {
        if (!self)
            co_return;
        setRecentNotesError(error.description());
    }
    setRecentNotesLoading(false);
}

// ---- Draft timers ----

void NoteCaptureSession::scheduleAutosave()
{
    if (m_autosaveTask)
        m_autosaveTask->cancel();
    m_autosaveTask = CancellationToken();
    runAutosave(*m_autosaveTask);
}

QCoro::Task<> NoteCaptureSession::runAutosave(CancellationToken token)
{
    QPointer<NoteCaptureSession> self(this);
    const bool slept = co_await Clock::shared().sleepFor(autosaveDelay, token);
    if (!slept || !self || token.isCancelled())
        co_return;
    saveDraftNow();
}

QCoro::Task<> NoteCaptureSession::periodicAutosaveLoop(CancellationToken token)
{
    QPointer<NoteCaptureSession> self(this);
    while (!token.isCancelled()) {
        const bool slept = co_await Clock::shared().sleepFor(periodicAutosaveInterval, token);
        if (!slept || !self || token.isCancelled() || !m_isPresented)
            co_return;
        saveDraftNow();
    }
}

void NoteCaptureSession::saveDraftNow()
{
    if (!m_isPresented)
        return;
    if (m_content.trimmed().isEmpty()) {
        NoteDraftStore::remove();
        return;
    }
    NoteDraft draft;
    draft.content = m_content;
    draft.clientId = nonEmpty(m_selectedClientPickerID);
    if (m_meeting) {
        if (const std::optional<VeskWorkspace> workspace = m_meeting->selectedWorkspace())
            draft.accountId = workspace->id;
    }
    draft.usedSpokenInput = m_usedSpokenInput;
    draft.updatedAt = QDateTime::currentDateTimeUtc();
    NoteDraftStore::save(draft);
}

void NoteCaptureSession::cancelAutosaveTasks()
{
    if (m_periodicAutosaveTask) {
        m_periodicAutosaveTask->cancel();
        m_periodicAutosaveTask.reset();
    }
    if (m_autosaveTask) {
        m_autosaveTask->cancel();
        m_autosaveTask.reset();
    }
}

}  // namespace vesk
