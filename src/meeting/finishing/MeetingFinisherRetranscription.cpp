#include "meeting/finishing/MeetingFinisher.h"

#include "config/AppSettings.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/live/ArchivePassDecision.h"
#include "meeting/base/MeetingID.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/base/ProgressText.h"
#include "meeting/transcript/Transcript.h"

#include <QPointer>
#include <utility>

namespace vesk {

QCoro::Task<> MeetingFinisher::retranscribeSavedAudio()
{
    if (!hasSavedAudio())
        co_return;
    const std::optional<QString> current = m_run.id();
    const QString meetingID = current ? *current : viewedHistoryMeetingID().value_or(MeetingID::create());
    m_run.adoptID(meetingID);
    if (!m_run.files() || !m_run.files()->hasAudioOnDisk())
        m_run.adopt(meetingID, TranscriptPersistence::create(meetingID));
    if (!m_run.files() || !m_run.files()->hasAudioOnDisk())
        co_return;
    const TranscriptPersistence files = *m_run.files();

    if (m_recoveryTask)
        m_recoveryTask->cancel();
    // A pass still under way (recovery's) holds only its progress in memory: the request starts from the text that
    // stands on disk, and takes that as the transcript it is compared with.
    putBackTextBeforePass();
    const qint64 generation = m_run.advanceGeneration();
    // A request that replaces a running one of the same meeting keeps the transcript the first one started from,
    // not the few lines the stopped re-pass had written.
    const bool replacesRunning = m_manualRetranscription && m_manualRetranscription->meetingID == meetingID
                                 && !m_manualRetranscription->chosen;
    const QList<TranscriptSegment> before =
        replacesRunning ? m_manualRetranscription->liveSnapshot : m_transcript.segments();
    // Only the text of the audio still on disk is transcribed again; earlier stretches whose audio is gone keep
    // theirs. The checkpoint and the segment file keep the transcript until the pass's is chosen, so a crash
    // during the pass restores the old one whole and nothing of the new.
    // The speakers' names are kept before the text of the saved audio goes, for the new labels to carry on.
    const KeptSpeakerNames names = keepSpeakerNames();
    const QList<TranscriptSegment> cleared = m_host.clearTextOfSavedAudio();
    const QList<TranscriptSegment> liveSnapshot = replacesRunning ? before : cleared;
    setIsRecoveringArchivedTranscript(true);
    showFinishingText(ProgressText::retranscribingSaved);

    QPointer<MeetingFinisher> self(this);
    const SharedTask<>::Work work = [self, generation, meetingID, files, liveSnapshot,
                                     names](CancellationToken token) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<> request =
            self->runManualRetranscription(generation, meetingID, files, liveSnapshot, names, token);
        co_await request;
    };
    const SharedTask<> task(work);
    m_recoveryTask = task;
    m_manualRetranscription = ManualRetranscription{generation, meetingID, files, liveSnapshot, task};
    try {
        co_await task.result();
    } catch (...) {
        // The request's own steps handle their failures; nothing of it is left to undo here.
    }
    if (!self)
        co_return;
    if (m_recoveryTask && m_recoveryTask->token().state() == task.token().state())
        m_recoveryTask.reset();
    // The review of the chosen transcript is written after the task a sync waits for: a model on this computer may
    // take most of an hour over it, and the sync sends the chosen transcript meanwhile. The transcription is over
    // once its transcript is chosen: the processing banner gives way to the outcome before the review starts, and
    // the review shows its progress in the coach panel.
    if (m_manualRetranscription && m_manualRetranscription->generation == generation
        && m_manualRetranscription->chosen) {
        endManualRetranscription(generation);
        QCoro::Task<> review = m_host.regenerateCoachRecap();
        co_await review;
        if (!self)
            co_return;
    }
    if (m_manualRetranscription && m_manualRetranscription->generation == generation)
        m_manualRetranscription.reset();
}

QCoro::Task<> MeetingFinisher::runManualRetranscription(qint64 generation, QString meetingID,
                                                        TranscriptPersistence files,
                                                        QList<TranscriptSegment> liveSnapshot, KeptSpeakerNames names,
                                                        CancellationToken token)
{
    QPointer<MeetingFinisher> self(this);
    // The pass's events join the diagnostics of the meeting it runs on, whichever meeting was recorded last.
    const ContinuedDiagnostics diagnostics(meetingID);
    DiagnosticsLogger::shared().logLifecycle(ArchivePassDecision::fullPassStartLine(QStringLiteral("manual_retry")));
    const std::optional<QString> meeting = meetingID;
    const std::optional<TranscriptPersistence> persistence = files;
    // Tasks built on their own (the await rule, core/Async.h).
    QCoro::Task<bool> pass = transcribeSavedAudio(true, true, true, generation, meeting, persistence, token);
    const bool ok = co_await pass;
    DiagnosticsLogger::shared().logLifecycle(ArchivePassDecision::fullPassDoneLine(ok));
    if (!self)
        co_return;
    const auto stale = [&] {
        if (m_run.isCurrent(generation, meeting, token))
            return false;
        // Stopped without choosing a transcript: the one it started from comes back.
        if (m_manualRetranscription && m_manualRetranscription->generation == generation)
            abandonManualRetranscription();
        endManualRetranscription(generation);
        return true;
    };
    if (stale())
        co_return;
    if (AppSettings::speakerLabelsEnabled()) {
        QCoro::Task<> relabel = relabelSpeakersFromSavedAudio(generation, meeting, persistence, token, names);
        co_await relabel;
        // The final choice may drop the audio: never for a meeting that was resumed or left meanwhile.
        if (!self || stale())
            co_return;
    }
    // Names given while the pass ran were written to the text it started from, which comes back with them where the
    // choice keeps it.
    finalizeTranscript(ok, textPassStartedFrom(liveSnapshot), false, AppSettings::speakerLabelsEnabled());
    if (m_manualRetranscription && m_manualRetranscription->generation == generation)
        m_manualRetranscription->chosen = true;
    saveMeetingHistoryEntry(meetingSynced(), std::nullopt);
    reloadMeetingHistory();
}

void MeetingFinisher::endManualRetranscription(qint64 generation)
{
    if (m_run.generation() != generation)
        return;
    setIsRecoveringArchivedTranscript(false);
    clearRetranscriptionTexts();
}

void MeetingFinisher::clearRetranscriptionTexts()
{
    clearProgressTexts({QStringLiteral("Re-transcribing"), QStringLiteral("Transcribing")});
}

void MeetingFinisher::abandonManualRetranscription()
{
    if (!m_manualRetranscription)
        return;
    const ManualRetranscription request = *std::exchange(m_manualRetranscription, std::nullopt);
    request.task.cancel();
    m_run.advanceGeneration();
    if (m_recoveryTask && m_recoveryTask->token().state() == request.task.token().state())
        m_recoveryTask.reset();
    // The meeting's files never got the pass's lines; the transcript gets back what stood before it, unless
    // another meeting is shown meanwhile. Once the pass's transcript is chosen (the review after it still runs),
    // the files and the screen hold the chosen one, and it stays.
    if (request.chosen) {
        m_transcript.endPass();
    } else if (m_run.id() == request.meetingID) {
        if (!putBackTextBeforePass())
            m_transcript.restore(request.liveSnapshot);
        m_transcript.registerAndRelabelSpeakers();
    } else {
        m_transcript.endPass();
    }
    setIsRecoveringArchivedTranscript(false);
    clearRetranscriptionTexts();
}

}  // namespace vesk
