#include "meeting/TranscriptionSession.h"

#include "audio/MixedAudioCaptureService.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/DiagnosticsLogger.h"
#include "core/ReferenceDate.h"
#include "meeting/CapturedAudioRoute.h"
#include "platform/SleepInhibitor.h"
#include "speech/WhisperModelService.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/SpeakerNumbering.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

namespace vesk {

TranscriptionSession::TranscriptionSession(std::shared_ptr<SpeechRecognizerFactory> recognizers,
                                           std::shared_ptr<SpeakerModelAccess> speakerModels,
                                           AudioSystem& audioSystem, QObject* parent)
    : QObject(parent),
      m_meetingRemindersEnabled(AppSettings::meetingRemindersEnabled()),
      m_taskDueDateDraft(QDateTime::currentDateTimeUtc()),
      m_taskPriorityDraft(QStringLiteral("medium"))
{
    // Owned objects, in the order the rest of the program expects them to exist. Both registries share one
    // numbering, so a "Speaker N" shown once never names two people across the microphone and the system audio.
    m_whisperModelService = new WhisperModelService(std::move(recognizers), std::move(speakerModels), this);
    const auto numbering = std::make_shared<SpeakerNumbering>();
    m_themSpeakerRegistry = std::make_unique<ThemSpeakerRegistry>(ThemSpeakerRegistry::themLabel, numbering);
    m_meSpeakerRegistry = std::make_unique<ThemSpeakerRegistry>(ThemSpeakerRegistry::meLabel, numbering);
    m_transcript = new Transcript(*m_meSpeakerRegistry, *m_themSpeakerRegistry, m_persistence, this);
    connect(m_transcript, &Transcript::segmentsChanged, this, &TranscriptionSession::segmentsChanged);
    m_mixedCapture = new MixedAudioCaptureService(
        audioSystem, [](const QString& note) { DiagnosticsLogger::shared().logLifecycle(note); }, this);
    m_diagnosticsMicFrameCounter = std::make_shared<DiagnosticsCaptureFrameCounter>();
    m_diagnosticsThemFrameCounter = std::make_shared<DiagnosticsCaptureFrameCounter>();
    m_audioSystem = &audioSystem;

    m_apiBaseURLDraft = AppSettings::apiBaseURL();
    m_meetingDate = UpcomingMeetings::meetingDateString(QDateTime::currentDateTime());
    // The stored choices are used as they are, blank or not.
    if (const auto workspace = SettingsStore::stringValue(SettingsKeys::lastWorkspaceID))
        m_selectedWorkspacePickerID = *workspace;
    if (const auto client = SettingsStore::stringValue(SettingsKeys::lastClientID))
        m_selectedClientPickerID = *client;
    // The token store answers asynchronously: the draft and the signed-in flag fill in when it does.
    startInitialTokenRead();
    installNotificationObservers();
    QMetaObject::invokeMethod(this, &TranscriptionSession::menuBarSetupRequested, Qt::QueuedConnection);
}

TranscriptionSession::~TranscriptionSession()
{
    // The calendar loop sleeps between polls: wake it so that it ends with the session instead of waiting on a
    // clock that may never reach its next poll.
    if (m_calendarPollTask)
        m_calendarPollTask->cancel();
    // Likewise the checkpoint loop, and a catch-up that waits for its recogniser.
    for (const std::optional<CancellationToken>& task : {m_checkpointTask, m_recoveryTask})
        if (task)
            task->cancel();
}

bool TranscriptionSession::isRecording() const
{
    const auto kind = m_status.kind();
    return kind == Status::Kind::loadingModel || kind == Status::Kind::recording;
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
        return m_isRecoveringArchivedTranscript;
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
    if (!m_isSignedIn)
        return true;
    return m_usageSummary && m_usageSummary->remaining.duration_seconds < 1;
}

void TranscriptionSession::adoptNoteCapture(QObject* noteCapture)
{
    Q_ASSERT(!m_noteCapture);
    noteCapture->setParent(this);
    m_noteCapture = noteCapture;
}

void TranscriptionSession::adoptTodayStore(QObject* todayStore)
{
    Q_ASSERT(!m_todayStore);
    todayStore->setParent(this);
    m_todayStore = todayStore;
}

QString TranscriptionSession::syncDateString(const QDateTime& date)
{
    return ReferenceDate::toIso8601(date, true);
}

}  // namespace vesk
