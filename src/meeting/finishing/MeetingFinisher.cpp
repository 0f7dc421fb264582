#include "meeting/finishing/MeetingFinisher.h"

#include "config/AppSettings.h"
#include "meeting/finishing/FinalCheckpoint.h"
#include "meeting/transcript/FinalTranscriptChoice.h"
#include "meeting/history/MeetingHistoryRecorder.h"
#include "meeting/history/MeetingHistoryStore.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/base/MeetingTexts.h"
#include "meeting/base/PublishedValue.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "meeting/transcript/Transcript.h"
#include "platform/SleepInhibitor.h"
#include "speech/SpeechEngines.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/text/VocabularyCorrector.h"

#include <QFileInfo>
#include <QPointer>
#include <utility>

namespace vesk {

MeetingFinisher::MeetingFinisher(MeetingFinisherHost& host, const SessionStatus& status, MeetingRun& run, Transcript& transcript,
                                 ChunkCommitter& committer, ThemSpeakerRegistry& meSpeakers,
                                 ThemSpeakerRegistry& themSpeakers, SleepInhibitor& sleepInhibitor, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_status(status)
    , m_run(run)
    , m_transcript(transcript)
    , m_committer(committer)
    , m_meSpeakerRegistry(meSpeakers)
    , m_themSpeakerRegistry(themSpeakers)
    , m_sleepInhibitor(&sleepInhibitor)
    , m_keptAudio(new KeptAudioExpiry(this))
{
    connect(m_keptAudio, &KeptAudioExpiry::checkDue, this, [this] {
        if (removeExpiredKeptAudio() > 0)
            reloadMeetingHistory();
    });
    connect(m_keptAudio, &KeptAudioExpiry::filesKept, this, &MeetingFinisher::tellFilesKeptForHistory);
}

MeetingFinisher::~MeetingFinisher() = default;


void MeetingFinisher::setIsRecoveringArchivedTranscript(bool value, bool catchingUp)
{
    m_catchingUpInterrupted = value && catchingUp;
    assignPublished(*this, m_isRecoveringArchivedTranscript, value,
                    &MeetingFinisher::isRecoveringArchivedTranscriptChanged);
}

// ---- Progress texts ----

void MeetingFinisher::showFinishingText(const QString& text)
{
    m_run.setProcessingStatusMessage(text);
    m_run.setInterimText(text);
}

void MeetingFinisher::clearProgressTexts(const QStringList& prefixes)
{
    for (const QString& prefix : prefixes) {
        if (m_run.processingStatusMessage() && m_run.processingStatusMessage()->startsWith(prefix))
            m_run.setProcessingStatusMessage(std::nullopt);
        if (m_run.interimText().startsWith(prefix))
            m_run.setInterimText(QString());
    }
}

// ---- The final choice and completion ----

bool MeetingFinisher::transcriptLooksIncomplete() const
{
    return FinalTranscriptChoice::looksIncomplete(FinalTranscriptChoice::wordCount(m_transcript.segments()),
                                                  activeSeconds());
}

bool MeetingFinisher::micRecordedSilence() const
{
    return FinalCheckpoint::micRecordedSilence(m_run.files());
}

void MeetingFinisher::finalizeTranscript(bool checkCompleteness, const QList<TranscriptSegment>& liveSnapshot,
                                         bool restoreLiveSnapshot, bool skipDensityComparison)
{
    namespace F = FinalTranscriptChoice;
    const QList<TranscriptSegment>& segments = m_transcript.segments();
    const std::optional<PassOnSavedAudio> pass = std::exchange(m_lastPass, std::nullopt);
    const bool passCurrent = pass && m_run.isCurrent(pass->generation, pass->meetingID, pass->token);
    const bool onSmallModelAgainstLanguage =
        passCurrent && pass->model == MeetingModel::smallEnglish && !m_run.language().isEnglish();
    // English from the small model never takes the place of text in the meeting's own language.
    const bool keepSnapshot = onSmallModelAgainstLanguage && m_run.hasMeetingModelText();
    // "Retry transcription" that ran on the small model again: the meeting's language line names the cause and the
    // date its audio is kept until, so the status line says neither (English meetings keep their sentences).
    const bool retry = m_manualRetranscription && passCurrent && m_manualRetranscription->generation == pass->generation;
    const bool lineTellsWhy = retry && onSmallModelAgainstLanguage && m_run.languageLine().audioKeptUntil.has_value();
    const F::Choice choice = F::choose(
        liveSnapshot, segments,
        {checkCompleteness, restoreLiveSnapshot, skipDensityComparison, keepSnapshot, lineTellsWhy});
    if (choice.restoreSnapshot) {
        m_transcript.restore(liveSnapshot);
        if (const std::optional<Transcript::StandingText>& standing = m_transcript.standingText())
            m_transcript.giveBackSpeakersOf(*standing);
        SavedSpeakerLabels::giveBack(liveSnapshot, m_themSpeakerRegistry);
        m_transcript.stripEcho();
    }
    // Before the files and the history take the meeting: text of the pass that stands is its model's, and a pass
    // that rebuilt all of the text decides alone whether it is English and which language it is in, also when an
    // earlier recognition of it had fallen back to the small model. A pass whose text does not stand changes none
    // of it.
    // A pass that lost windows of audio awaiting its language leaves the mark as a partial pass does: the mark clears
    // only with a pass over all of that audio, none of it lost.
    const bool lostAwaitedAudio = passCurrent && pass->lostWindows && m_run.audioAwaitsLanguage();
    if (passCurrent && pass->heardText && !choice.restoreSnapshot) {
        if (pass->wholeText && !lostAwaitedAudio) {
            m_run.noteModelOfWholeText(pass->model);
            if (pass->reportedLanguage)
                m_run.recognisedLanguage().restore(pass->reportedLanguage, segments.size());
        } else {
            m_run.noteModel(pass->model);
        }
    }
    // A pass over all of the saved audio whose text stands: on the meeting's own model, the audio has given the text
    // it was kept for, and goes below as any finished meeting's does. All of the small model's text lay in that
    // audio (it has been kept since the first recognition on the small model), so the text that stands is now the
    // meeting model's, in the language the pass heard, as after a pass over the whole text.
    if (passCurrent && pass->overAllAudio && !choice.restoreSnapshot) {
        if (m_run.audioAwaitsLanguage() && !MeetingModelChoice::recognisedAsEnglish(m_run.language(), pass->model)) {
            m_run.noteModelOfWholeText(pass->model);
            if (pass->reportedLanguage)
                m_run.recognisedLanguage().restore(pass->reportedLanguage, segments.size());
        }
        m_run.noteSavedAudioRecognisedOn(pass->model);
    }
    // Audio a pass lost stays, and the line says a Retry tries it again.
    if (passCurrent)
        m_run.notePassLostWindows(pass->lostWindows);
    // Its transcript is chosen: the checkpoints from here on say that its finishing has ended.
    m_run.setFinished(true);
    if (choice.sentence)
        m_run.setProcessingStatusMessage(*choice.sentence);
    const bool settled = m_host.settleTextOfSavedAudio();
    const auto checkpointSoon = [this] { m_host.scheduleCheckpoint(); };
    // A chosen transcript the disk refused is tried again as a refused final checkpoint is.
    if (choice.restoreSnapshot || !settled)
        checkpointSoon();
    if (choice.stop)
        return;

    F::AudioFacts audio;
    if (m_run.files()) {
        audio.hasFiles = true;
        audio.anyAudioFile = QFileInfo::exists(m_run.files()->micPCMPath()) || QFileInfo::exists(m_run.files()->themPCMPath());
        audio.micSamples = TranscriptPersistence::sampleCount(m_run.files()->micPCMPath());
        audio.micSilent = segments.isEmpty() && micRecordedSilence();
        audio.keptPastLeaving = m_run.audioAwaitsLanguage();
        audio.lineTellsWhy = lineTellsWhy;
    }
    const bool incomplete = !segments.isEmpty() && transcriptLooksIncomplete();
    const F::Settlement settlement =
        F::settle(segments.size(), incomplete, checkCompleteness, audio, m_run.processingStatusMessage());
    if (settlement.statusLine)
        m_run.setProcessingStatusMessage(*settlement.statusLine);
    switch (settlement.ending) {
    case F::Ending::none:
        break;
    case F::Ending::checkpointSoon:
        if (!choice.restoreSnapshot && settled)
            checkpointSoon();
        break;
    case F::Ending::finalCheckpointAndDrop: {
        // The audio goes only once the segment file holds the transcript the final checkpoint is written with.
        if (!settled)
            break;
        const MeetingHistorySnapshot filed = m_host.meetingSnapshot();
        const auto result = FinalCheckpoint::writeAndDropAudio(
            m_run.files(), {m_run.recordedAt(), activeSeconds(), m_run.title(), segments,
                            TranscriptCheckpoint::speakerNameMap(m_themSpeakerRegistry.customNames()),
                            m_run.recognisedLanguage().code(), m_run.keptLanguage(), m_run.audioAwaitsLanguage(),
                            m_run.meetingDate(), filed.selectedWorkspacePickerID,
                            filed.selectedClientPickerID.trimmed(),
                            TranscriptCheckpoint::speakerLinkMap(m_themSpeakerRegistry.linkedClientIDs())});
        // A checkpoint that could not be written keeps the audio; the one-shot write tries again.
        if (result == FinalCheckpoint::Result::writeFailed)
            checkpointSoon();
        break;
    }
    }
}

QList<TranscriptSegment> MeetingFinisher::textPassStartedFrom(const QList<TranscriptSegment>& copyAtStart) const
{
    const std::optional<Transcript::StandingText>& standing = m_transcript.standingText();
    return standing ? standing->segments : copyAtStart;
}

void MeetingFinisher::completeProcessing(qint64 generation, const std::optional<QString>& meetingID,
                                         const std::optional<Status>& statusAfter, quint64 activityToken)
{
    const auto plan =
        ProcessingCompletion::plan(m_run.isCurrent(generation, meetingID, std::nullopt), m_status,
                                   statusAfter, m_run.processingStatusMessage(), m_transcript.segments().size());
    if (!plan)
        return;
    emit finished(plan->status);
    m_run.setInterimText(QString());
    m_run.setProcessingStatusMessage(plan->statusLine);
    m_finishingActivity.end(activityToken);
    m_transcript.registerAndRelabelSpeakers();
    if (plan->saveHistory) {
        saveMeetingHistoryEntry(meetingSynced(), std::nullopt);
        reloadMeetingHistory();
        QMetaObject::invokeMethod(this, &MeetingFinisher::reviewWanted, Qt::QueuedConnection);
    }
    if (ProcessingCompletion::mayResumeBackgroundLoading(m_status.isCapturing(), m_isRecoveringArchivedTranscript))
        SpeechEngines::prewarmAfterMeeting(m_run.language());
}

void MeetingFinisher::beginProcessingActivity()
{
    const quint64 generation = ++m_processingActivityGeneration;
    m_processingActivityRequest = SharedTask<>(
        [self = QPointer<MeetingFinisher>(this), inhibitor = m_sleepInhibitor,
         generation](CancellationToken) -> QCoro::Task<> {
            std::unique_ptr<SleepInhibition> inhibition =
                co_await inhibitor->inhibitIdleSleep(MeetingTexts::processingActivityReason);
            // A span that ended while the request was on its way releases the inhibition here, at once.
            if (self && self->m_processingActivityGeneration == generation)
                self->m_processingActivity = std::move(inhibition);
        });
}

double MeetingFinisher::activeSeconds() const
{
    return m_run.activeSeconds(m_status.isCapturing(), QDateTime::currentDateTimeUtc());
}

void MeetingFinisher::endProcessingActivity()
{
    if (holdsProcessingActivity())
        ++m_processingActivityGeneration;
    m_processingActivity.reset();
}

// ---- History ----

bool MeetingFinisher::saveMeetingHistoryEntry(bool synced, const std::optional<QString>& detailPath)
{
    return saveHistory(synced, detailPath, std::nullopt);
}

bool MeetingFinisher::saveSyncedHistoryEntry(const SentLines& sent, const std::optional<QString>& detailPath)
{
    return saveHistory(true, detailPath, sent);
}

bool MeetingFinisher::saveShownHistoryEntry(bool synced)
{
    return saveHistory(synced, std::nullopt, std::nullopt, true);
}

bool MeetingFinisher::saveHistory(bool synced, const std::optional<QString>& detailPath,
                                  const std::optional<SentLines>& sent, bool syncedAsShown)
{
    const MeetingHistorySnapshot snapshot = m_host.meetingSnapshot();
    const auto saved = sent            ? MeetingHistoryRecorder::saveSynced(snapshot, *sent, detailPath)
                       : syncedAsShown ? MeetingHistoryRecorder::saveAsShown(snapshot, synced)
                                       : MeetingHistoryRecorder::save(snapshot, synced, detailPath);
    if (saved && !m_run.id())
        m_run.adoptID(saved->meetingID);
    if (snapshot.segments.isEmpty())
        return true;
    const bool written = saved && saved->written;
    if (const std::optional<QString> id = saved ? std::optional<QString>(saved->meetingID) : m_run.id())
        noteHistorySave(*id, written);
    return written;
}

void MeetingFinisher::noteHistorySave(const QString& meetingID, bool written)
{
    if (written)
        m_historyBehind.remove(meetingID);
    else
        m_historyBehind.insert(meetingID);
    // The save marked the stored entry as it went; the list read before it says so until it is read again.
    for (MeetingHistoryEntry& entry : m_meetingHistory)
        if (entry.id == meetingID)
            entry.linesBehind = !written;
    updateHistoryCopiesBehind();
}

void MeetingFinisher::updateHistoryCopiesBehind()
{
    QSet<QString> behind = m_historyBehind;
    for (const MeetingHistoryEntry& entry : std::as_const(m_meetingHistory))
        if (entry.linesBehind)
            behind.insert(entry.id);
    if (behind == m_historyCopiesBehind)
        return;
    m_historyCopiesBehind = std::move(behind);
    emit historyCopiesBehindChanged();
}

bool MeetingFinisher::historyHoldsTranscriptOf(const QString& meetingID) const
{
    if (m_historyBehind.contains(meetingID))
        return false;
    const std::optional<MeetingHistoryEntry> stored = MeetingHistoryStore::entry(meetingID);
    return !stored || !stored->linesBehind;
}

void MeetingFinisher::reloadMeetingHistory()
{
    removeExpiredKeptAudio();
    m_meetingHistory = MeetingHistoryStore::loadEntries();
    updateHistoryCopiesBehind();
    emit meetingHistoryChanged();
}

int MeetingFinisher::removeExpiredKeptAudio()
{
    // Whatever work of the run's meeting is under way, and the saved meeting on screen, reads its files still.
    QSet<QString> inUse;
    for (const std::optional<QString>& meetingID : {m_run.id(), viewedHistoryMeetingID()})
        if (meetingID)
            inUse.insert(*meetingID);
    return m_keptAudio->removeExpired(inUse);
}

void MeetingFinisher::tellFilesKeptForHistory(const QString& title)
{
    if (!m_status.isBusy())
        m_run.setProcessingStatusMessage(MeetingTexts::leftMeetingKeptInFiles(title));
}

// ---- Saved meetings ----

bool MeetingFinisher::hasSavedAudio() const
{
    if (m_status.isBusy())
        return false;
    if (m_run.files() && m_run.files()->hasAudioOnDisk())
        return true;
    const std::optional<QString> meetingID = m_run.id();
    const std::optional<QString> id = meetingID ? meetingID : viewedHistoryMeetingID();
    if (!id)
        return false;
    const std::optional<TranscriptPersistence> files = TranscriptPersistence::create(*id);
    return files && files->hasAudioOnDisk();
}

void MeetingFinisher::reapplyVocabularyCorrections()
{
    if (m_transcript.segments().isEmpty())
        return;
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    const QList<VocabularyCorrection> corrections = AppSettings::vocabularyCorrections();
    if (corrections.isEmpty())
        return;
    QList<TranscriptSegment> corrected = m_transcript.segments();
    for (TranscriptSegment& segment : corrected)
        segment.text = VocabularyCorrector::apply(segment.text, corrections);
    m_transcript.setSegments(corrected);
    const std::optional<QString> meetingID = m_run.id();
    // While a pass runs the transcript holds its lines so far, which reach the files only with its chosen one.
    if (!meetingID || m_transcript.standingText())
        return;
    if (viewedHistoryMeetingID()) {
        MeetingHistoryStore::writeSegments(PersistedTranscriptSegment::fromSegments(m_transcript.segments()),
                                           *meetingID);
        return;
    }
    // The meeting's files change as a chosen transcript changes them, the checkpoint with the segment file: a
    // segment file rewritten alone would sit beside a checkpoint that holds other text (one the disk refused to
    // replace, or one older than the lines), and recovery would restore the new lines with that checkpoint's
    // positions and transcribe again what they already hold.
    m_host.storeTranscriptInOrder();
}

}  // namespace vesk
