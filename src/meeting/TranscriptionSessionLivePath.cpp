#include "meeting/TranscriptionSession.h"

#include "audio/MixedAudioCaptureService.h"
#include "config/AppSettings.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/MeetingTexts.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/SpeakerFeatures.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/speakers/ThemTranscriptMerger.h"

#include <QScopeGuard>
#include <algorithm>

namespace vesk {

namespace {

constexpr float levelDecay = 0.86f;
constexpr double samplesPerSecond = WhisperStreamProcessor::sampleRate;
constexpr double backlogSkipSeconds = 20.0;
constexpr double liveTimeoutFactor = 2.0, liveTimeoutMinimum = 4.0, liveTimeoutMaximum = 12.0;
constexpr double batchTimeoutFactor = 2.5, batchTimeoutMinimum = 8.0, batchTimeoutMaximum = 25.0;

float decayedPeak(float reading, float previous)
{
    return std::max(std::clamp(reading, 0.0f, 1.0f), previous * levelDecay);
}

QString streamName(bool isThem)
{
    return isThem ? QStringLiteral("them") : QStringLiteral("me");
}

}  // namespace

void TranscriptionSession::detachCapture()
{
    setMicAudioLevel(0);
    setSystemAudioLevel(0);
    m_micWatchdog.reset();
    m_mixedCapture->setOnMicLevel({});
    m_mixedCapture->setOnSystemLevel({});
}

// ---- Levels and the silent-microphone watchdog ----

void TranscriptionSession::handleMicLevel(float level)
{
    if (!isRecording())
        return;
    setMicAudioLevel(decayedPeak(level, m_micAudioLevel));
    applyWatchdogAction(m_micWatchdog.observe(level, m_systemAudioActive, m_systemAudioLevel));
}

void TranscriptionSession::handleSystemLevel(float level)
{
    if (!isRecording() || !m_systemAudioActive)
        return;
    setSystemAudioLevel(decayedPeak(level, m_systemAudioLevel));
}

void TranscriptionSession::applyWatchdogAction(MicSilenceWatchdog::Action action)
{
    switch (action) {
    case MicSilenceWatchdog::Action::none:
        return;
    case MicSilenceWatchdog::Action::remount:
        if (m_mixedCapture->systemEnabled())
            queueCaptureOperation([](MixedAudioCaptureService& capture) { return capture.restartMicrophone(); });
        DiagnosticsLogger::shared().logLifecycle(QStringLiteral("mic_remount_after_silent_with_system_audio"));
        return;
    case MicSilenceWatchdog::Action::warn:
        if (const auto notice = MicSilenceWatchdog::noticeWithWarning(m_systemAudioNotice))
            setSystemAudioNotice(notice);
        return;
    }
}

// ---- Recogniser progress and backlog ----

void TranscriptionSession::handleMeTranscriptionStarted()
{
    setInterimPartial(MeetingTexts::transcribing);
}

void TranscriptionSession::handleThemTranscriptionStarted()
{
    if (isRecording() && m_interimPartial.isEmpty())
        setInterimPartial(MeetingTexts::transcribing);
}

QCoro::Task<> TranscriptionSession::handleTranscriptionFinished()
{
    if (m_interimPartial == MeetingTexts::transcribing)
        setInterimPartial(m_status.kind() == Status::Kind::processing ? MeetingTexts::finishingTranscription : QString());
    co_await refreshTranscriptionBacklog();
}

QCoro::Task<> TranscriptionSession::refreshTranscriptionBacklog()
{
    qint64 total = 0;
    for (const WhisperStreamProcessor* processor : {m_meProcessor.get(), m_themProcessor.get()})
        if (processor)
            total += processor->backlogSamples();
    setTranscriptionBacklogSeconds(double(total) / samplesPerSecond);
    co_return;
}

// ---- Recognised results ----

bool TranscriptionSession::acceptLiveResult(const QString& text, qsizetype sampleCount, const QDateTime& date,
                                            qint64 generation, const std::optional<QString>& meetingID)
{
    // Results of a stopped meeting, an abandoned attempt or an earlier meeting are dropped without a trace; the
    // final flush at Stop still speaks for the meeting being stopped.
    if (!(isRecording() || m_finalFlushUnderWay) || !isCurrentWork(generation, meetingID))
        return false;
    const double start = m_sessionRecordedAt ? double(m_sessionRecordedAt->msecsTo(date)) / 1000.0 : 0.0;
    DiagnosticsLogger::shared().logTranscript(text, start, start + double(sampleCount) / samplesPerSecond);
    return true;
}

QCoro::Task<> TranscriptionSession::handleMeResult(QString text, QVector<float> samples, QDateTime date,
                                                   qint64 generation, std::optional<QString> meetingID,
                                                   std::optional<qint64> endSample)
{
    if (!acceptLiveResult(text, samples.size(), date, generation, meetingID))
        co_return;
    setInterimPartial(QString());
    commitTranscriptionResult(text, ThemSpeakerRegistry::meLabel, date, std::nullopt, SessionSpeakerIDs::first,
                              endSample);
    co_await refreshTranscriptionBacklog();
}

QCoro::Task<> TranscriptionSession::handleThemResult(QString text, QVector<float> samples, QDateTime date,
                                                     qint64 generation, std::optional<QString> meetingID,
                                                     std::optional<qint64> endSample)
{
    if (!acceptLiveResult(text, samples.size(), date, generation, meetingID))
        co_return;
    if (m_interimPartial == MeetingTexts::transcribing)
        setInterimPartial(QString());
    // Until the result is committed, a checkpoint does not count its audio as transcribed.
    const quint64 ticket = ++m_lastThemCommitTicket;
    m_themCommitsUnderWay.insert(ticket, transcribedPositions().them);
    // Remote chunks are labelled and committed one after another, in arrival order.
    std::optional<SharedTask<>> previous = m_themResultChain;
    m_themResultChain = SharedTask<>(
        [self = QPointer<TranscriptionSession>(this), previous, generation = m_transcriptWorkGeneration,
         meetingID = m_meetingID, text, samples, date, endSample, ticket](CancellationToken token) -> QCoro::Task<> {
            const auto landed = qScopeGuard([self, ticket] {
                if (self)
                    self->m_themCommitsUnderWay.remove(ticket);
            });
            if (previous) {
                try {
                    co_await previous->result();
                } catch (...) {
                }
            }
            if (!self || !self->isCurrentWork(generation, meetingID, token))
                co_return;
            co_await self->commitDiarizedChunk(text, samples, date, true, true, !AppSettings::speakerLabelsEnabled(),
                                               endSample);
        });
    co_return;
}

// ---- Speaker labels of remote speech ----

double TranscriptionSession::diarizationTimeoutSeconds(double chunkSeconds, bool live)
{
    return live ? std::min(std::max(liveTimeoutFactor * chunkSeconds, liveTimeoutMinimum), liveTimeoutMaximum)
                : std::min(std::max(batchTimeoutFactor * chunkSeconds, batchTimeoutMinimum), batchTimeoutMaximum);
}

QCoro::Task<> TranscriptionSession::commitDiarizedChunk(QString text, QVector<float> samples, QDateTime date,
                                                        bool isThem, bool live, bool skipDiarization,
                                                        std::optional<qint64> endSample)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    ThemSpeakerRegistry& registry = isThem ? *m_themSpeakerRegistry : *m_meSpeakerRegistry;
    const auto labelFor = [this, isThem, &registry](qint64 id) {
        return registry.label(id, isThem ? m_meSpeakerRegistry->numberedSpeakerCount() : 0);
    };
    const auto commitPiece = [&](const QString& piece, qint64 id, const QDateTime& at) {
        commitTranscriptionResult(piece, labelFor(id), at, isThem ? std::optional<qint64>(id) : std::nullopt,
                                  isThem ? std::nullopt : std::optional<qint64>(id), endSample);
    };
    const auto commitWhole = [&] { commitPiece(trimmed, registry.fallbackSpeakerID(), date); };

    std::optional<QString> skipReason;
    if (skipDiarization)
        skipReason = QStringLiteral("explicit");
    else if (m_skipDiarizationForRestOfArchivePass)
        skipReason = QStringLiteral("abandoned_after_timeout");
    else if (live && m_transcriptionBacklogSeconds > backlogSkipSeconds)
        skipReason = QStringLiteral("backlog");
    if (skipReason) {
        DiagnosticsLogger::shared().logLifecycle(QStringLiteral("diarization_skipped stream=%1 reason=%2 backlogSeconds=%3")
                                                     .arg(streamName(isThem), *skipReason)
                                                     .arg(m_transcriptionBacklogSeconds, 0, 'f', 1));
        commitWhole();
        co_return;
    }

    const float duration = float(samples.size()) / float(samplesPerSecond);
    const qint64 generation = m_transcriptWorkGeneration;
    const std::optional<QString> meetingID = m_meetingID;
    QPointer<TranscriptionSession> self(this);
    const std::optional<DiarizationResult> result =
        co_await diarization().diarize(samples, {}, float(diarizationTimeoutSeconds(duration, live)));
    // The meeting may have been replaced or its work abandoned while the speakers were told apart: the chunk
    // then belongs to no transcript shown now.
    if (!self || !isCurrentWork(generation, meetingID))
        co_return;
    std::optional<QString> failure;
    if (!result)
        failure = QStringLiteral("timeout_or_nil");
    else if (result->segments.isEmpty() || result->speakerCount < 1)
        failure = QStringLiteral("empty_or_zero_speakers");
    if (failure) {
        DiagnosticsLogger::shared().logLifecycle(QStringLiteral("diarization_failed stream=%1 reason=%2 chunkDurationSeconds=%3")
                                                     .arg(streamName(isThem), *failure)
                                                     .arg(double(duration), 0, 'f', 1));
        commitWhole();
        co_return;
    }

    const QList<SpeakerRange> ranges = SpeakerFeatures::rangesFromDiarization(*result);
    const QMap<qint64, qint64> sessionIndexes =
        registry.assignSessionSpeakers(SpeakerFeatures::voiceFeatures(samples, ranges),
                                       SpeakerFeatures::firstStartTimes(ranges), SpeakerFeatures::speakingDurations(ranges));
    // Speakers are numbered the first time they are shown: the earlier speakers of the stream take theirs before
    // the newcomer is named (in the turn log or a piece), so "Speaker 1" is whoever spoke first.
    if (registry.hasMultipleSpeakers())
        relabelStreamSegments(isThem);
    logSpeakerTurns(*result, sessionIndexes, date, isThem);
    const QList<ThemTranscriptMerger::Part> pieces = ThemTranscriptMerger::merge(trimmed, *result, sessionIndexes, duration);
    if (pieces.isEmpty()) {
        commitWhole();
    } else {
        for (qsizetype i = 0; i < pieces.size(); ++i)
            commitPiece(pieces[i].text, pieces[i].sessionIndex, date.addMSecs(i * Transcript::orderStepMs));
    }
    if (registry.hasMultipleSpeakers())
        relabelStreamSegments(isThem);
}

void TranscriptionSession::logSpeakerTurns(const DiarizationResult& result, const QMap<qint64, qint64>& sessionIndexes,
                                           const QDateTime& date, bool isThem)
{
    ThemSpeakerRegistry& registry = isThem ? *m_themSpeakerRegistry : *m_meSpeakerRegistry;
    const qint64 offsetIndex = isThem ? m_meSpeakerRegistry->numberedSpeakerCount() : 0;
    const double offset = m_sessionRecordedAt ? double(m_sessionRecordedAt->msecsTo(date)) / 1000.0 : 0.0;
    for (const DiarizedSegment& segment : result.segments) {
        if (segment.speakers.isEmpty())
            continue;
        const auto found = sessionIndexes.constFind(segment.speakers.constFirst());
        const qint64 index = found != sessionIndexes.constEnd() ? *found : registry.fallbackSpeakerID();
        const double start = segment.start;
        const double end = std::max(double(segment.end), start);
        DiagnosticsLogger::shared().logDiarisation(registry.label(index, offsetIndex), offset + start, offset + end);
    }
}

SpeakerDiarizationService& TranscriptionSession::diarization()
{
    return m_diarization ? *m_diarization : SpeakerDiarizationService::shared();
}

}  // namespace vesk
