#include "meeting/session/TranscriptionSession.h"

#include "audio/MixedAudioCaptureService.h"
#include "core/DiagnosticsLogger.h"
#include "core/SerialExecutor.h"
#include "meeting/history/LargeLinesRead.h"
#include "meeting/base/MeetingID.h"
#include "meeting/base/MeetingTexts.h"
#include "platform/AudioSystem.h"
#include "platform/SleepInhibitor.h"
#include "speech/MeetingModelHealth.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QTimer>
#include <chrono>

namespace vesk {

namespace {

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

}  // namespace

QCoro::Task<> TranscriptionSession::startMeeting()
{
    const std::optional<QString> untitled;
    co_await startMeeting(untitled);
}

QCoro::Task<> TranscriptionSession::startMeeting(std::optional<QString> title, std::optional<QString> prepKey)
{
    using Kind = Status::Kind;
    const Kind kind = m_status.kind();
    if (kind == Kind::loadingModel || kind == Kind::recording || kind == Kind::processing || m_liveCapture->isStartingCapture())
        co_return;
    if (m_isDictationBusy && m_isDictationBusy())
        co_return;
    // A saved meeting whose lines are still being read does not open over the meeting starting.
    m_largeLinesRead->drop();
    m_liveCapture->setStartingCapture(true);
    QPointer<TranscriptionSession> self(this);

    if (m_whisperModelService->state().kind() == WhisperModelService::State::checking) {
        co_await m_whisperModelService->refresh();
        if (!self)
            co_return;
    }
    if (m_whisperModelService->state().kind() != WhisperModelService::State::ready) {
        m_modelSetup->openModelSetup();
        m_liveCapture->setStartingCapture(false);
        co_return;
    }
    const std::optional<QString> token = co_await SessionAccount::loadStoredAPIToken();
    if (!self)
        co_return;
    if (!token || isBlank(*token)) {
        setStatus(Status::error(MeetingTexts::noAPIToken));
        m_liveCapture->setStartingCapture(false);
        co_return;
    }
    const bool microphone = co_await requestMicrophoneAccess();
    if (!self)
        co_return;
    if (!microphone) {
        setStatus(Status::error(MeetingTexts::microphoneDenied));
        m_liveCapture->setStartingCapture(false);
        co_return;
    }
    co_await promptSystemAudioPermissionIfNeeded();

    resetForNewMeeting();
    if (title)
        m_run->setTitle(*title);
    if (prepKey)
        m_meetingPrep->activate(*prepKey);
    m_themSpeakerRegistry->reset();
    m_meSpeakerRegistry->reset();
    setStatus(Status::loadingModel());
    const QDateTime now = QDateTime::currentDateTime();
    m_run->setRecordedAt(now);
    m_run->setMeetingDate(UpcomingMeetings::meetingDateString(now));
    const QString meetingID = MeetingID::create();
    m_run->adopt(meetingID, TranscriptPersistence::create(meetingID));
    // A new meeting tries the meeting model again, although an earlier one's load failed.
    MeetingModelHealth::shared().allowLoad();
    m_run->recognisedLanguage().reset();
    // Fixed here, at the meeting's first capture: a resume keeps it, and Settings changed later reach later
    // meetings only.
    m_run->setLanguage(MeetingLanguage::fromSettings());
    // A start from a reminder, a toast or the calendar names its meeting; another start takes the calendar
    // meeting it is found to be below.
    m_run->setEventKey(prepKey);
    DiagnosticsLogger::shared().startSession(meetingID);
    m_diagnosticsMicFrameCounter->reset();
    m_diagnosticsThemFrameCounter->reset();
    applyDefaultMeetingTitle();
    co_await refreshCalendarAtMeetingStart();
    if (!self)
        co_return;
    // A Stop or an End that came while the calendar answered has settled this meeting: it must not begin
    // recording by itself afterwards.
    if (m_run->id() != meetingID || m_status.kind() != Kind::loadingModel) {
        m_liveCapture->setStartingCapture(false);
        co_return;
    }

    const std::optional<VeskCalendarEvent> event = m_calendarFeed->meetingPrepEventAtStart(m_run->title());
    m_meetingPrep->resolveAtStart(event);
    if (!m_run->eventKey() && event)
        m_run->setEventKey(UpcomingMeetings::prepKey(*event));
    const bool attached = co_await m_liveCapture->startCapture(true);
    if (!self)
        co_return;
    if (attached || m_run->id() != meetingID) {
        m_liveCapture->setStartingCapture(false);
        co_return;
    }
    const Kind after = m_status.kind();
    if (after == Kind::loadingModel || after == Kind::recording || after == Kind::processing || after == Kind::paused) {
        m_liveCapture->setStartingCapture(false);
        co_return;
    }
    // The capture or the model failed: the new meeting is discarded, the error stays in the status.
    m_run->setRecordedAt(std::nullopt);
    m_run->resetClock();
    DiagnosticsLogger::shared().endSession();
    m_run->deleteFiles();
    m_run->forget();
    m_liveCapture->setStartingCapture(false);
}

void TranscriptionSession::stopMeeting()
{
    if (!isRecording())
        return;
    closeCaptureStretch();
    stopRecording(Status::paused());
}

// Stop and End: the active-duration clock and the checkpoint loop.
void TranscriptionSession::closeCaptureStretch()
{
    accumulateActiveDuration();
    m_liveCapture->stopCheckpointLoop();
    giveBlankTitleTheDefault();
}

void TranscriptionSession::giveBlankTitleTheDefault()
{
    if (isBlank(m_run->title()))
        m_run->setTitle(
            UpcomingMeetings::defaultMeetingTitle(m_run->recordedAt().value_or(QDateTime::currentDateTime())));
}

void TranscriptionSession::stopRecording(std::optional<Status> statusAfterProcessing)
{
    const LiveCapture::Stopped stopped = m_liveCapture->stopCapture();
    // Until the drain has flushed the recognisers, the transcript reaches where they are now.
    m_run->setRestingPositions(stopped.reached);
    m_finisher->startDrain(stopped.baseOffsets.me, stopped.baseOffsets.them, std::move(statusAfterProcessing),
                           stopped.recognizers);
}

QCoro::Task<> TranscriptionSession::resumeMeeting()
{
    if (m_status.kind() != Status::Kind::paused)
        co_return;
    // Recording appends to the audio files a re-transcription reads, and its final choice may delete them.
    m_finisher->abandonManualRetranscription();
    const SpeechEngines::Flags& flags = SpeechEngines::flags();
    if (!flags.meetingModelLoaded && !flags.dictationModelLoaded)
        setStatus(Status::loadingModel());
    m_run->setSystemAudioNotice(std::nullopt);
    const std::optional<QString> meetingID = m_run->id();
    QPointer<TranscriptionSession> self(this);
    co_await promptSystemAudioPermissionIfNeeded();
    // An End while the permission was asked closed the meeting: it is not resumed by itself.
    if (!self || m_run->id() != meetingID || !(m_status.kind() == Status::Kind::paused || isRecording()))
        co_return;
    const bool attached = co_await m_liveCapture->startCapture(false);
    if (!self || attached)
        co_return;
    setStatus(Status::paused());
}

QCoro::Task<> TranscriptionSession::finishMeeting()
{
    using Kind = Status::Kind;
    const Kind kind = m_status.kind();
    if (kind != Kind::loadingModel && kind != Kind::recording && kind != Kind::processing && kind != Kind::paused)
        co_return;
    m_finisher->abandonManualRetranscription();
    if (isRecording()) {
        closeCaptureStretch();
        stopRecording(std::nullopt);
    }
    QPointer<TranscriptionSession> self(this);
    co_await m_finisher->awaitProcessingWithinBudget();
    if (!self)
        co_return;
    m_finisher->cancelRecoveryTask();
    m_finisher->setIsRecoveringArchivedTranscript(false);
    giveBlankTitleTheDefault();
    m_liveCapture->writeCheckpointSoon();
    m_finisher->saveMeetingHistoryEntry(m_hasSyncedThisTranscript, std::nullopt);
    m_run->setProcessingStatusMessage(std::nullopt);
    m_run->setInterimText(QString());
    markRecordingEnded();
    DiagnosticsLogger::shared().endSession();
    m_coachReview->startMeetingCoachRecap(false);
}

void TranscriptionSession::resetForNewMeeting()
{
    // The meeting on screen is left as "Done" leaves it: a pass over its saved audio ends with the text that stands
    // on disk, which the history takes before its files go.
    restoreTextClearedForPass();
    cancelTranscriptWork();
    const std::optional<QString> leftNotice = leaveMeetingOnScreen();
    m_syncSettlements->forgetSyncedRecord();
    // The review on screen was written for the meeting before; it would stand beside the new one's transcript.
    m_coachReview->clear();
    m_transcript->clear();
    m_run->setInterimText(QString());
    // The status line spoke of the meeting before (how its finishing ended, its audio kept for a retry); it says only
    // what became of it as it was left (a change lost, its files kept for the history's refusal).
    m_run->setProcessingStatusMessage(leftNotice);
    m_run->setSystemAudioNotice(std::nullopt);
    m_run->setTitle(QString());
    m_taskDraft->showLastChosenFiling();
    setSyncState(SyncState::idle());
    setHasSyncedThisTranscript(false);
    m_run->setRecordedAt(std::nullopt);
    m_run->resetClock();
    m_run->setRestingPositions({});
    m_run->forget();
    setViewingHistoryMeetingID(std::nullopt);
    m_liveCapture->detachCapture();
    m_liveCapture->setSystemAudioActive(false);
}

void TranscriptionSession::cancelTranscriptWork()
{
    m_finisher->abandonManualRetranscription();
    m_run->advanceGeneration();
    m_finisher->cancelRecoveryTask();
    // The field keeps the cancelled task; callers that want it gone clear it themselves.
    m_finisher->cancelDrain();
    // A pass given up here never wrote its lines: the files hold the text that stood before it.
    m_transcript->endPass();
    m_liveCapture->abandonRemoteResults();
    m_finisher->setIsRecoveringArchivedTranscript(false);
    m_transcript->setPerSegmentEchoSuppressed(false);
    // A cancelled processing never reaches its own end, which is where the sleep inhibition would be released.
    m_finisher->endProcessingActivity();
}

void TranscriptionSession::markRecordingEnded()
{
    accumulateActiveDuration();
    m_liveCapture->detachCapture();
    m_liveCapture->setSystemAudioActive(false);
    m_run->setInterimText(QString());
    m_liveCapture->stopCheckpointLoop();
    setStatus(Status::idle());
}

void TranscriptionSession::accumulateActiveDuration()
{
    m_run->closeStretch();
}

QCoro::Task<bool> TranscriptionSession::requestMicrophoneAccess()
{
    // Opening the default source talks to the sound server and may block for a moment: never on this thread.
    static SerialExecutor probe(QStringLiteral("MicrophoneAccess"));
    AudioSystem* audio = m_audioSystem;
    auto answer = probe.run([audio] {
        const AudioStreamFormat format{16000, 1, AudioSampleEncoding::int16};
        const std::unique_ptr<AudioCaptureStream> stream = audio->createInputStream(format);
        return stream && stream->sourceFormat().isUsable();
    });
    const bool usable = co_await answer;
    co_return usable;
}

QCoro::Task<> TranscriptionSession::promptSystemAudioPermissionIfNeeded()
{
    // The sound server lets every desktop program record the default output's monitor; there is nothing to ask.
    // A system audio that cannot be recorded shows as a microphone-only meeting with its reason.
    co_return;
}

}  // namespace vesk
