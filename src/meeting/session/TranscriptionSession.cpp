#include "meeting/session/TranscriptionSession.h"

#include "audio/MixedAudioCaptureService.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/live/CapturedAudioRoute.h"
#include "meeting/history/LargeLinesRead.h"
#include "meeting/history/PreparedWeighedWords.h"
#include "meeting/session/SpeakerNamingEdit.h"
#include "platform/SleepInhibitor.h"
#include "speech/WhisperModelService.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/SpeakerNumbering.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

namespace vesk {

// What the finisher asks of the session: what a history entry records, the live capture's share in a pass over the
// saved files, and the review it awaits.
class TranscriptionSession::FinisherLink final : public MeetingFinisherHost {
public:
    explicit FinisherLink(TranscriptionSession& session) : m_session(session) {}

    MeetingHistorySnapshot meetingSnapshot() const override { return m_session.historySnapshot(); }
    QList<TranscriptSegment> clearTextOfSavedAudio() override { return m_session.clearSavedAudioTextForPass(); }
    void scheduleCheckpoint() override { m_session.m_liveCapture->writeCheckpointSoon(); }
    bool settleTextOfSavedAudio() override
    {
        m_session.m_transcript->endPass();
        return storeTranscriptInOrder();
    }
    bool storeTranscriptInOrder() override { return m_session.m_liveCapture->storeTranscriptInOrder(); }
    QCoro::Task<> regenerateCoachRecap() override { return m_session.m_coachReview->generateMeetingCoachRecap(true); }

private:
    TranscriptionSession& m_session;
};

TranscriptionSession::TranscriptionSession(std::shared_ptr<SpeechRecognizerFactory> recognizers,
                                           std::shared_ptr<SpeakerModelAccess> speakerModels,
                                           AudioSystem& audioSystem, SleepInhibitor& sleepInhibitor, QObject* parent)
    : QObject(parent),
      m_account(std::make_unique<SessionAccount>(m_status)),
      m_calendarFeed(std::make_unique<CalendarFeed>(m_status, *m_account)),
      m_taskDraft(std::make_unique<TaskDraft>(*m_account)),
      m_meetingPrep(std::make_unique<SessionMeetingPrep>()),
      m_launchAtLogin(std::make_unique<LaunchAtLoginSetting>()),
      m_windowRequests(std::make_unique<WindowRequests>()),
      m_modelSetup(std::make_unique<ModelSetupPrompt>())
{
    // Owned objects, in the order the rest of the program expects them to exist. Both registries share one
    // numbering, so a "Speaker N" shown once never names two people across the microphone and the system audio.
    m_whisperModelService = new WhisperModelService(std::move(recognizers), std::move(speakerModels), this);
    const auto numbering = std::make_shared<SpeakerNumbering>();
    m_themSpeakerRegistry = std::make_unique<ThemSpeakerRegistry>(ThemSpeakerRegistry::themLabel, numbering);
    m_meSpeakerRegistry = std::make_unique<ThemSpeakerRegistry>(ThemSpeakerRegistry::meLabel, numbering);
    m_run = new MeetingRun(this);
    m_namingEdit = new SpeakerNamingEdit(this);
    m_transcript = new Transcript(*m_meSpeakerRegistry, *m_themSpeakerRegistry, m_run->files(), this);
    m_committer = new ChunkCommitter(*m_run, *m_transcript, *m_meSpeakerRegistry, *m_themSpeakerRegistry, this);
    m_coachReview = std::make_unique<MeetingCoachReview>(*m_run, *m_transcript, *m_taskDraft, *m_calendarFeed);
    m_finisherLink = std::make_unique<FinisherLink>(*this);
    m_finisher = std::make_unique<MeetingFinisher>(*m_finisherLink, m_status, *m_run, *m_transcript,
                                                   *m_committer, *m_meSpeakerRegistry, *m_themSpeakerRegistry,
                                                   sleepInhibitor);
    m_syncSettlements = std::make_unique<SyncSettlements>(m_status, *m_run, *m_finisher);
    m_largeLinesRead = std::make_unique<LargeLinesRead>();
    m_preparedWeighedWords = std::make_unique<PreparedWeighedWords>();
    m_mixedCapture = new MixedAudioCaptureService(
        audioSystem, [](const QString& note) { DiagnosticsLogger::shared().logLifecycle(note); }, this);
    m_diagnosticsMicFrameCounter = std::make_shared<DiagnosticsCaptureFrameCounter>();
    m_diagnosticsThemFrameCounter = std::make_shared<DiagnosticsCaptureFrameCounter>();
    m_liveCapture = std::make_unique<LiveCapture>(m_status, *m_run, *m_transcript, *m_committer, *m_taskDraft,
                                                  *m_mixedCapture,
                                                  *m_whisperModelService, *m_meSpeakerRegistry, *m_themSpeakerRegistry,
                                                  m_diagnosticsMicFrameCounter, m_diagnosticsThemFrameCounter);
    m_audioSystem = &audioSystem;
    m_choicesCheckpoint = std::make_unique<MeetingChoicesCheckpoint>(m_status, *m_run, *m_taskDraft, *m_transcript,
                                                                     *m_themSpeakerRegistry, *m_liveCapture);

    m_run->setMeetingDate(UpcomingMeetings::meetingDateString(QDateTime::currentDateTime()));
    connectParts();
    connectCalendar();
    connectTaskDraft();
    // The token store answers asynchronously: the draft and the signed-in flag fill in when it does.
    m_account->startInitialTokenRead();
    installNotificationObservers();
}

TranscriptionSession::~TranscriptionSession()
{
    // The checkpoint loop sleeps between checkpoints, and a catch-up waits for its recogniser: wake them so that
    // they end with the session instead of waiting on a clock that may never reach them (the calendar feed wakes
    // its own poll loop).
    m_liveCapture->stopCheckpointLoop();
    if (const std::optional<SharedTask<>>& recovery = m_finisher->recoveryTask())
        recovery->cancel();
}

bool TranscriptionSession::isRecording() const
{
    return m_status.isCapturing();
}

bool TranscriptionSession::hasActiveMeeting() const
{
    switch (m_status.kind()) {
    case Status::Kind::loadingModel:
    case Status::Kind::recording:
    case Status::Kind::processing:
    case Status::Kind::paused:
        return true;
    case Status::Kind::idle:
    case Status::Kind::error:
        return m_finisher->isRecoveringArchivedTranscript();
    }
    return false;
}

bool TranscriptionSession::isMeetingActionDisabled() const
{
    switch (m_status.kind()) {
    case Status::Kind::processing:
    case Status::Kind::loadingModel:
        return true;
    case Status::Kind::recording:
    case Status::Kind::paused:
        return false;
    case Status::Kind::idle:
    case Status::Kind::error:
        break;
    }
    if (!m_account->isSignedIn())
        return true;
    const std::optional<VeskUsageSummary>& usage = m_account->usageSummary();
    return usage && usage->remaining.duration_seconds < 1;
}

// The session's own reactions to the objects it owns: the status they ask for, the model set-up and the review.
void TranscriptionSession::connectParts()
{
    connect(m_account.get(), &SessionAccount::settingsSaveFailed, this,
            [this](const QString& message) { setStatus(Status::error(message)); });
    MeetingFinisher* finisher = m_finisher.get();
    connect(finisher, &MeetingFinisher::statusWanted, this, &TranscriptionSession::setStatus);
    connect(this, &TranscriptionSession::statusChanged, m_syncSettlements.get(), &SyncSettlements::review);
    connect(m_syncSettlements.get(), &SyncSettlements::due, this,
            [this](const QString& meetingID, const QString& sentLines) {
                settleSyncedMeeting(meetingID, sentLines);
                m_finisher->reloadMeetingHistory();
            });
    // Whatever changes the lines on screen (a rename, a resume, a pass's choice) is weighed against the record.
    for (auto signal : {&Transcript::segmentsChanged, &Transcript::standingTextChanged})
        connect(m_transcript, signal, this, &TranscriptionSession::followSyncedRecord);
    connect(finisher, &MeetingFinisher::finished, this, [this](const Status& after) {
        setStatus(after);
        m_liveCapture->setTranscriptionBacklogSeconds(0);
    });
    connect(finisher, &MeetingFinisher::reviewWanted, m_coachReview.get(),
            [review = m_coachReview.get()] { review->startMeetingCoachRecap(false); });
    LiveCapture* live = m_liveCapture.get();
    connect(live, &LiveCapture::statusWanted, this, &TranscriptionSession::setStatus);
    connect(live, &LiveCapture::modelSetupNeeded, m_modelSetup.get(), &ModelSetupPrompt::openModelSetup);
    connect(live, &LiveCapture::captureStarting, this, [this] { m_calendarFeed->setCalendarSyncError(std::nullopt); });
}

void TranscriptionSession::connectTaskDraft()
{
    // The session's own reaction to the pickers: a client suggestion for a freshly loaded list.
    connect(m_taskDraft.get(), &TaskDraft::meetingClientsLoaded, this,
            &TranscriptionSession::suggestClientFromCalendar);
}

}  // namespace vesk
