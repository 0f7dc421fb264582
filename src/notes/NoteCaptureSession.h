#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "notes/Note.h"
#include "notes/NoteMeetingSession.h"
#include "service/VeskNoteRecords.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace vesk {

class AudioCaptureService;
class AudioSystem;
class VeskRecorderAPI;

// The state behind the floating "New Note" panel: opening it, the draft on disk, saving through the offline
// queue, sending the queue, the recent notes of the service, and dictation into the note. One lives for the
// process; every member runs on the GUI thread.
//
// Nothing is sent twice: one save and one sync run at a time, a note being sent is not sent again until that
// send ends, and a second save after a failure replaces the queued copy instead of queueing another. Nothing
// spoken is lost: saving and closing wait for the take being transcribed before they read the text.
class NoteCaptureSession : public QObject {
    Q_OBJECT
public:
    static constexpr float soundLevelThreshold = 0.015f;
    static constexpr Clock::Duration autosaveDelay{1500};
    static constexpr Clock::Duration periodicAutosaveInterval{15000};
    static constexpr Clock::Duration watchdogInterval{2000};
    static constexpr Clock::Duration silenceLimit{3000};
    static constexpr qsizetype shortestTakeBytes = 8000;

    NoteCaptureSession(VeskRecorderAPI& api, AudioSystem& audioSystem, QObject* parent = nullptr);
    ~NoteCaptureSession() override;

    // Links set once at start-up; until then the session refuses to open and the panel is the null one.
    void setMeetingSession(NoteMeetingSession* meeting);
    NoteMeetingSession* meetingSession() const { return m_meeting; }
    void setPanel(NotePanel& panel) { m_panel = &panel; }
    AudioCaptureService& microphone() const { return *m_micCapture; }

    // ---- Published state ----
    bool isPresented() const { return m_isPresented; }
    const QString& content() const { return m_content; }
    const QString& selectedClientPickerID() const { return m_selectedClientPickerID; }
    bool isDictating() const { return m_isDictating; }
    bool isTranscribingChunk() const { return m_isTranscribingChunk; }
    bool isLoadingModel() const { return m_isLoadingModel; }
    bool isReceivingAudio() const { return m_isReceivingAudio; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    bool isSaving() const { return m_isSaving; }
    int pendingNotesCount() const { return m_pendingNotesCount; }
    const std::optional<QString>& restoredDraftMessage() const { return m_restoredDraftMessage; }
    const QList<VeskRemoteNote>& recentRemoteNotes() const { return m_recentRemoteNotes; }
    bool recentNotesLoading() const { return m_recentNotesLoading; }
    const std::optional<QString>& recentNotesError() const { return m_recentNotesError; }
    bool usedSpokenInput() const { return m_usedSpokenInput; }
    bool isSyncing() const { return m_isSyncing; }
    // The note in the panel was saved while the service could not take it: it waits in the offline queue.
    bool isWaitingToSend() const { return m_unsentNoteId.has_value(); }
    // The watchdog found the microphone delivering nothing for longer than the limit.
    bool isMicStalled() const { return m_isMicStalled; }
    // When the microphone last delivered a buffer of any level during this take (the watchdog's measure), as
    // stamped where the buffer was captured.
    const std::optional<Clock::Duration>& lastBufferAt() const { return m_lastBufferAt; }

    // The panel's two-way bindings; each change also restarts the draft's debounce (as the panel's change
    // handlers do), and a text change clears the restored-draft notice.
    void setContent(const QString& value);
    void setSelectedClientPickerID(const QString& value);
    void setRestoredDraftMessage(const std::optional<QString>& value);
    // The count from the queue file.
    void refreshPendingNotesCount();

    // ---- Panel ----
    // Opens the panel; refuses silently while signed out, while a meeting is busy or hotkey dictation is. While
    // the panel is open it only raises it.
    void present();
    bool restoreDraft();
    void validateClientSelection();
    QCoro::Task<> save();
    QCoro::Task<> discard();
    // The user closed the window: the take being recorded is stopped and lands in the text, then the draft is
    // written, so nothing said is lost.
    QCoro::Task<> closePanel();

    // ---- Queue and recent notes ----
    // One sync at a time: a call while one runs returns at once.
    QCoro::Task<> syncPendingNotes();
    QCoro::Task<> loadRecentNotes();

    // ---- Draft timers ----
    void scheduleAutosave();
    void saveDraftNow();
    void cancelAutosaveTasks();

    // ---- Dictation ----
    QCoro::Task<> startDictation();
    QCoro::Task<> stopDictation();
    // Capture queue: a buffer louder than the threshold counts as sound.
    void handleAudioLevel(float level);
    void startMicWatchdog();
    QCoro::Task<std::optional<QString>> transcribeRecordedPCM(QByteArray pcm);
    std::optional<QString> handleTranscript(const QString& text);
    void appendTranscribedText(const QString& text);
    // Resumes once no take is being transcribed.
    QCoro::Task<> takesLanded();
    // Stops the take and waits until its text and any earlier take's are in the note.
    QCoro::Task<> stopAndLandTakes();

signals:
    void isPresentedChanged();
    void contentChanged();
    void selectedClientPickerIDChanged();
    void isDictatingChanged();
    void isTranscribingChunkChanged();
    void isLoadingModelChanged();
    void isReceivingAudioChanged();
    void saveErrorChanged();
    void isSavingChanged();
    void pendingNotesCountChanged();
    void restoredDraftMessageChanged();
    void recentRemoteNotesChanged();
    void recentNotesLoadingChanged();
    void recentNotesErrorChanged();
    void isWaitingToSendChanged();
    void isMicStalledChanged();
    // A note's send ended (accepted or not).
    void sendFinished();

private:
    enum class SendOutcome { accepted, failed };
    struct SendResult {
        SendOutcome outcome = SendOutcome::failed;
        std::optional<QString> error;  // none when the service could not be reached: the note just waits
    };

    void setIsPresented(bool value);
    void setIsDictating(bool value);
    void setIsTranscribingChunk(bool value);
    void setIsLoadingModel(bool value);
    void setIsReceivingAudio(bool value);
    void setSaveError(const std::optional<QString>& value);
    void setIsSaving(bool value);
    void setPendingNotesCount(int value);
    void setRecentRemoteNotes(const QList<VeskRemoteNote>& value);
    void setRecentNotesLoading(bool value);
    void setRecentNotesError(const std::optional<QString>& value);
    void setUnsentNoteId(const std::optional<QString>& value);
    void setIsMicStalled(bool value);
    // Every buffer of the microphone, loud or quiet, shows it still delivers: at most one hop to the GUI thread
    // waits at a time.
    void noteBufferArrived();

    QCoro::Task<> openPanelTask(bool restored, quint64 opening);
    QCoro::Task<> runAutosave(CancellationToken token);
    QCoro::Task<> periodicAutosaveLoop(CancellationToken token);
    QCoro::Task<> runMicWatchdog(CancellationToken token);
    // Sends one note; a body that does not read after the service accepted it still counts as accepted.
    QCoro::Task<SendResult> send(Note note, QString baseURL, QString token);
    QCoro::Task<> waitForSendOf(QString id);
    // The service has the note: the panel closes and the recent notes are fetched again.
    QCoro::Task<> finishSavedNote();
    // The id the next save uses: the queued copy of this note after a failed save, else a new one.
    QString noteIdentifierForSave() const;
    void finishTake();

    VeskRecorderAPI& m_api;
    std::unique_ptr<AudioCaptureService> m_micCapture;
    QPointer<NoteMeetingSession> m_meeting;
    NotePanel* m_panel;

    bool m_isPresented = false;
    QString m_content;
    QString m_selectedClientPickerID;
    bool m_isDictating = false;
    bool m_isTranscribingChunk = false;
    bool m_isLoadingModel = false;
    bool m_isReceivingAudio = false;
    std::optional<QString> m_saveError;
    bool m_isSaving = false;
    int m_pendingNotesCount = 0;
    std::optional<QString> m_restoredDraftMessage;
    QList<VeskRemoteNote> m_recentRemoteNotes;
    bool m_recentNotesLoading = false;
    std::optional<QString> m_recentNotesError;

    bool m_usedSpokenInput = false;
    std::optional<Clock::Duration> m_lastPCMReceivedAt;
    // The last buffer of any level (the watchdog's measure); when the capture thread last received one, which the
    // hop to the GUI thread carries over however late it lands; and whether such a hop is under way.
    std::optional<Clock::Duration> m_lastBufferAt;
    std::atomic<Clock::Duration> m_lastBufferCapturedAt{Clock::Duration(0)};
    std::atomic<bool> m_bufferHopPending{false};
    bool m_isMicStalled = false;
    std::optional<CancellationToken> m_micWatchdogTask;
    std::optional<CancellationToken> m_autosaveTask;
    std::optional<CancellationToken> m_periodicAutosaveTask;
    quint64 m_opening = 0;
    quint64 m_take = 0;
    int m_takesTranscribing = 0;
    bool m_isSyncing = false;
    QSet<QString> m_sending;
    // The queued copy of the note in the panel after its save failed, and the text it holds.
    std::optional<QString> m_unsentNoteId;
};

}  // namespace vesk
