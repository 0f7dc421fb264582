#include "meeting/live/ChunkCommitter.h"

#include "config/AppSettings.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/live/MeetingRun.h"
#include "meeting/transcript/Transcript.h"
#include "speech/WhisperStreamProcessor.h"
#include "speech/speakers/SpeakerDiarizationService.h"
#include "speech/speakers/SpeakerFeatures.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/speakers/ThemTranscriptMerger.h"

#include <QPointer>
#include <QScopeGuard>
#include <algorithm>

namespace vesk {

namespace {

constexpr double chunkSamplesPerSecond = WhisperStreamProcessor::sampleRate;
constexpr double backlogSkipSeconds = 20.0;
constexpr double liveTimeoutFactor = 2.0, liveTimeoutMinimum = 4.0, liveTimeoutMaximum = 12.0;
constexpr double batchTimeoutFactor = 2.5, batchTimeoutMinimum = 8.0, batchTimeoutMaximum = 25.0;

QString chunkStreamName(bool isThem)
{
    return isThem ? QStringLiteral("them") : QStringLiteral("me");
}

}  // namespace

ChunkCommitter::ChunkCommitter(MeetingRun& run, Transcript& transcript, ThemSpeakerRegistry& meSpeakers,
                               ThemSpeakerRegistry& themSpeakers, QObject* parent)
    : QObject(parent), m_run(run), m_transcript(transcript), m_meSpeakers(meSpeakers), m_themSpeakers(themSpeakers)
{
}

ChunkCommitter::~ChunkCommitter() = default;

SpeakerDiarizationService& ChunkCommitter::diarization() const
{
    return m_diarization ? *m_diarization : SpeakerDiarizationService::shared();
}

double ChunkCommitter::diarizationTimeoutSeconds(double chunkSeconds, bool live)
{
    return live ? std::min(std::max(liveTimeoutFactor * chunkSeconds, liveTimeoutMinimum), liveTimeoutMaximum)
                : std::min(std::max(batchTimeoutFactor * chunkSeconds, batchTimeoutMinimum), batchTimeoutMaximum);
}

void ChunkCommitter::commit(const QString& text, const QString& speakerLabel, const QDateTime& date,
                            std::optional<qint64> themSpeakerIndex, std::optional<qint64> meSpeakerIndex,
                            std::optional<qint64> endSample)
{
    m_transcript.commit(text, speakerLabel, date, themSpeakerIndex, meSpeakerIndex, endSample, m_remoteAudioHeard);
}

QCoro::Task<> ChunkCommitter::commitDiarizedChunk(QString text, QVector<float> samples, QDateTime date, bool isThem,
                                                  bool live, bool skipDiarization, std::optional<qint64> endSample)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    ThemSpeakerRegistry& registry = isThem ? m_themSpeakers : m_meSpeakers;
    const auto labelFor = [this, isThem, &registry](qint64 id) {
        return registry.label(id, isThem ? m_meSpeakers.numberedSpeakerCount() : 0);
    };
    const auto commitPiece = [&](const QString& piece, qint64 id, const QDateTime& at) {
        commit(piece, labelFor(id), at, isThem ? std::optional<qint64>(id) : std::nullopt,
               isThem ? std::nullopt : std::optional<qint64>(id), endSample);
    };
    const auto commitWhole = [&] { commitPiece(trimmed, registry.fallbackSpeakerID(), date); };

    std::optional<QString> skipReason;
    if (skipDiarization)
        skipReason = QStringLiteral("explicit");
    else if (m_passGaveUpDiarization)
        skipReason = QStringLiteral("abandoned_after_timeout");
    else if (live && m_liveBacklogSeconds > backlogSkipSeconds)
        skipReason = QStringLiteral("backlog");
    if (skipReason) {
        DiagnosticsLogger::shared().logLifecycle(QStringLiteral("diarization_skipped stream=%1 reason=%2 backlogSeconds=%3")
                                                     .arg(chunkStreamName(isThem), *skipReason)
                                                     .arg(m_liveBacklogSeconds, 0, 'f', 1));
        commitWhole();
        co_return;
    }

    const float duration = float(samples.size()) / float(chunkSamplesPerSecond);
    const qint64 generation = m_run.generation();
    const std::optional<QString> meetingID = m_run.id();
    QPointer<ChunkCommitter> self(this);
    const SpeakerDiarizationService::Answer answer =
        co_await diarization().diarizeAnswer(samples, {}, float(diarizationTimeoutSeconds(duration, live)));
    // The meeting may have been replaced or its work abandoned while the speakers were told apart: the chunk
    // then belongs to no transcript shown now.
    if (!self || !m_run.isCurrent(generation, meetingID))
        co_return;
    // A speaker engine too slow for one batch of saved audio is too slow for the next: the rest of the pass is
    // committed under the fallback speaker rather than waiting out the time limit batch after batch. A live chunk
    // is short and its limit small, and a result without speakers came in time: neither gives up.
    if (answer.timedOut && !live)
        m_passGaveUpDiarization = true;
    const std::optional<DiarizationResult>& result = answer.result;
    std::optional<QString> failure;
    if (!result)
        failure = QStringLiteral("timeout_or_nil");
    else if (result->segments.isEmpty() || result->speakerCount < 1)
        failure = QStringLiteral("empty_or_zero_speakers");
    if (failure) {
        DiagnosticsLogger::shared().logLifecycle(QStringLiteral("diarization_failed stream=%1 reason=%2 chunkDurationSeconds=%3")
                                                     .arg(chunkStreamName(isThem), *failure)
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
        m_transcript.relabel(isThem);
    logSpeakerTurns(*result, sessionIndexes, date, isThem);
    const QList<ThemTranscriptMerger::Part> pieces = ThemTranscriptMerger::merge(trimmed, *result, sessionIndexes, duration);
    if (pieces.isEmpty()) {
        commitWhole();
    } else {
        for (qsizetype i = 0; i < pieces.size(); ++i)
            commitPiece(pieces[i].text, pieces[i].sessionIndex, date.addMSecs(i * Transcript::orderStepMs));
    }
    if (registry.hasMultipleSpeakers())
        m_transcript.relabel(isThem);
}

void ChunkCommitter::queueRemoteChunk(QString text, QVector<float> samples, QDateTime date,
                                      std::optional<qint64> endSample, qint64 streamReached)
{
    const quint64 ticket = ++m_lastRemoteTicket;
    m_remoteUnderWay.insert(ticket, streamReached);
    std::optional<SharedTask<>> previous = m_remoteChain;
    m_remoteChain = SharedTask<>(
        [self = QPointer<ChunkCommitter>(this), previous, generation = m_run.generation(), meetingID = m_run.id(),
         text = std::move(text), samples = std::move(samples), date = std::move(date), endSample,
         ticket](CancellationToken token) -> QCoro::Task<> {
            const auto landed = qScopeGuard([self, ticket] {
                if (self)
                    self->m_remoteUnderWay.remove(ticket);
            });
            if (previous) {
                try {
                    co_await previous->result();
                } catch (...) {
                }
            }
            if (!self || !self->m_run.isCurrent(generation, meetingID, token))
                co_return;
            co_await self->commitDiarizedChunk(text, samples, date, true, true, !AppSettings::speakerLabelsEnabled(),
                                               endSample);
        });
}

void ChunkCommitter::cancelRemoteChain()
{
    if (m_remoteChain)
        m_remoteChain->cancel();
    m_remoteChain.reset();
}

void ChunkCommitter::abandonRemoteResults()
{
    cancelRemoteChain();
    m_remoteUnderWay.clear();
}

void ChunkCommitter::logSpeakerTurns(const DiarizationResult& result, const QMap<qint64, qint64>& sessionIndexes,
                                     const QDateTime& date, bool isThem)
{
    ThemSpeakerRegistry& registry = isThem ? m_themSpeakers : m_meSpeakers;
    const qint64 offsetIndex = isThem ? m_meSpeakers.numberedSpeakerCount() : 0;
    const std::optional<QDateTime>& recordedAt = m_run.recordedAt();
    const double offset = recordedAt ? double(recordedAt->msecsTo(date)) / 1000.0 : 0.0;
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

}  // namespace vesk
