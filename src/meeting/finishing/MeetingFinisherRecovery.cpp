#include "meeting/finishing/MeetingFinisher.h"

#include "core/DiagnosticsLogger.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/transcript/Transcript.h"
#include "speech/SpeechEngines.h"

#include <QPointer>

namespace vesk {

void MeetingFinisher::startRecoveryCatchUp(SavedAudioPositions done)
{
    const qint64 generation = m_run.generation();
    const std::optional<QString> meetingID = m_run.id();
    cancelRecoveryTask();
    QPointer<MeetingFinisher> self(this);
    const SharedTask<>::Work work = [self, done, generation, meetingID](CancellationToken token) -> QCoro::Task<> {
        if (!self)
            co_return;
        self->setIsRecoveringArchivedTranscript(true, true);
        if (!token.isCancelled() && self->m_run.generation() == generation) {
            QCoro::Task<> catchUp = self->catchUpRecoveredMeeting(done, generation, meetingID, token);
            co_await catchUp;
        }
        if (!self || self->m_run.generation() != generation)
            co_return;
        self->setIsRecoveringArchivedTranscript(false);
        if (self->m_recoveryTask && self->m_recoveryTask->token().state() == token.state())
            self->m_recoveryTask.reset();
    };
    // Held as a task that others can await: a sync waits for the catch-up's transcript as it waits for the drain's.
    const SharedTask<> task(work);
    if (!task.isFinished())
        m_recoveryTask = task;
}

void MeetingFinisher::cancelRecoveryTask()
{
    if (m_recoveryTask)
        m_recoveryTask->cancel();
    m_recoveryTask.reset();
}

QCoro::Task<> MeetingFinisher::catchUpRecoveredMeeting(SavedAudioPositions done, qint64 generation,
                                                       std::optional<QString> meetingID, CancellationToken token)
{
    QPointer<MeetingFinisher> self(this);
    const auto stillCurrent = [self, generation, meetingID, token] {
        return self && self->m_run.isCurrent(generation, meetingID, token);
    };
    const auto finalize = [self, stillCurrent](bool ok, const QList<TranscriptSegment>& snapshot) {
        if (stillCurrent())
            self->finalizeTranscript(ok, snapshot, false, false);
    };
    if (!stillCurrent() || !m_run.files())
        co_return;
    const TranscriptPersistence files = *m_run.files();
    // The catch-up's events join the diagnostics the meeting's recording wrote.
    const ContinuedDiagnostics diagnostics(files.meetingID());
    const TranscriptCoverage::CatchUpPlan plan = TranscriptCoverage::planCatchUp(
        TranscriptPersistence::sampleCount(files.micPCMPath()), TranscriptPersistence::sampleCount(files.themPCMPath()),
        done, m_transcript.segments().size());
    if (plan.kind == TranscriptCoverage::CatchUpKind::finalizeOnly) {
        finalize(true, {});
        co_return;
    }
    if (plan.kind == TranscriptCoverage::CatchUpKind::replace) {
        // Only the text whose audio is in the files is transcribed again; older text stays.
        const QList<TranscriptSegment> previous = m_host.clearTextOfSavedAudio();
        // Named values only in the awaited call (the await rule, core/Async.h).
        const std::optional<TranscriptPersistence> passFiles = files;
        QCoro::Task<bool> pass = transcribeSavedAudio(true, false, false, generation, meetingID, passFiles, token);
        const bool ok = co_await pass;
        finalize(ok, previous);
        co_return;
    }

    m_run.setProcessingStatusMessage(MeetingTexts::catchingUp);
    // The model that loaded, which may be the small one standing in for a multilingual one that would not: both
    // streams run on it.
    std::optional<MeetingModel> model;
    try {
        model = co_await SpeechEngines::ensureArchiveModelLoaded(m_run.language());
    } catch (...) {
    }
    if (!stillCurrent())
        co_return;
    if (!model) {
        m_run.noteRecognitionWithoutModel();
        m_run.setProcessingStatusMessage(MeetingTexts::catchUpModelUnavailable);
        finalize(false, {});
        co_return;
    }
    m_run.noteRecognitionOn(*model);
    const QDateTime filesBegan = m_transcript.savedAudioStartedAt().value_or(
        m_run.recordedAt().value_or(QDateTime::currentDateTime()));
    const qint64 seconds = plan.progressSeconds();
    bool heard = false;
    if (plan.transcribeMe()) {
        QCoro::Task<bool> mine = transcribeArchivedStream(ArchivedPCMStream::me, done.me, filesBegan, seconds, *model,
                                                          generation, meetingID, token);
        const bool heardMine = co_await mine;
        heard = heardMine;
        if (!stillCurrent())
            co_return;
    }
    if (plan.transcribeThem()) {
        QCoro::Task<bool> theirs = transcribeArchivedStream(ArchivedPCMStream::them, done.them, filesBegan, seconds,
                                                            *model, generation, meetingID, token);
        const bool heardTheirs = co_await theirs;
        heard = heard || heardTheirs;
        if (!stillCurrent())
            co_return;
    }
    // The tail's lines join the text that stood, whichever model wrote it; the meeting's text is then also
    // that model's.
    if (heard)
        m_run.noteModel(*model);
    applyCatchUpResult(MeetingTexts::catchingUp);
    finalize(true, {});
}

QCoro::Task<bool> MeetingFinisher::transcribeArchivedStream(ArchivedPCMStream stream, qint64 fromSample,
                                                            QDateTime baseDate, qint64 totalSeconds,
                                                            MeetingModel model, qint64 generation,
                                                            std::optional<QString> meetingID, CancellationToken token)
{
    if (!m_run.files())
        co_return false;
    const QString path = stream == ArchivedPCMStream::them ? m_run.files()->themPCMPath() : m_run.files()->micPCMPath();
    const std::shared_ptr<SavedStreamWork> work = savedStreamWork(generation, meetingID, token, model);
    const ArchiveAudio::SampleRange range{fromSample, TranscriptPersistence::sampleCount(path)};
    const int limit = SavedStreamRecognition::attemptLimitSeconds(SpeechEngines::isDictationModelInstalled());
    // Named, not built inside the awaited call (the await rule, core/Async.h).
    const SavedStreamRange request{stream, range, baseDate, totalSeconds, false, limit, path};
    const qint64 commitsBefore = m_savedAudioTextCommits;
    const QPointer<MeetingFinisher> self(this);
    co_await SavedStreamRecognition::run(request, work);
    const bool heard = self && m_savedAudioTextCommits > commitsBefore;
    co_return heard;
}

bool MeetingFinisher::putBackTextBeforePass()
{
    const std::optional<Transcript::StandingText> standing = m_transcript.endPass();
    if (!standing)
        return false;
    m_transcript.restore(standing->segments);
    m_transcript.giveBackSpeakersOf(*standing);
    m_run.setRestingPositions(standing->reached);
    return true;
}

void MeetingFinisher::applyCatchUpResult(const QString& statusText)
{
    if (m_run.processingStatusMessage() == statusText)
        m_run.setProcessingStatusMessage(std::nullopt);
    if (m_run.interimText() == statusText)
        m_run.setInterimText(QString());
    // The archive transcription's own progress ("Transcribing You… 2s of 2s") is over as well.
    clearProgressTexts({QStringLiteral("Transcribing")});
    m_transcript.registerAndRelabelSpeakers();
}

}  // namespace vesk
