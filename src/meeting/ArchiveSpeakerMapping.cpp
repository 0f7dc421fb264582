#include "meeting/ArchiveSpeakerMapping.h"

#include "meeting/FinalTranscriptChoice.h"
#include "meeting/MeetingSegmentDraft.h"
#include "speech/speakers/SpeakerFeatures.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/speakers/ThemTranscriptMerger.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace vesk::ArchiveSpeakerMapping {

namespace {

constexpr double secondsPerWord = 0.4;
constexpr double minimumEstimate = 1.5;
constexpr double minimumGap = 0.75;
constexpr double maximumGap = 20.0;
constexpr double minimumTail = 0.75;
constexpr double windowEndSlack = 0.25;
constexpr double selectionBefore = 0.75;
constexpr double selectionTolerance = 0.05;
constexpr double selectionAfter = 0.75;
constexpr double minimumSplitLength = 0.25;
constexpr double splitDateOffset = 0.001;

struct TimedRange {
    double start = 0;
    double end = 0;
    qint64 sessionIndex = 0;
};

double secondsSince(const QDateTime& from, const QDateTime& date)
{
    return double(from.msecsTo(date)) / 1000.0;
}

TranscriptSegment labelled(const TranscriptSegment& source, const QString& text, const QDateTime& date, qint64 k,
                           ArchivedPCMStream stream, Registries registries)
{
    TranscriptSegment segment;
    segment.text = text;
    segment.date = date;
    if (stream == ArchivedPCMStream::them) {
        segment.speakerLabel = registries.them.label(k, registries.me.numberedSpeakerCount());
        segment.themSpeakerIndex = k;
        segment.meSpeakerIndex = source.meSpeakerIndex;
    } else {
        segment.speakerLabel = registries.me.label(k, 0);
        segment.themSpeakerIndex = source.themSpeakerIndex;
        segment.meSpeakerIndex = k;
    }
    return segment;
}

QString mapNote(ArchivedPCMStream stream, const QMap<qint64, qint64>& localToSession)
{
    QStringList pairs;
    QSet<qint64> sessions;
    for (auto it = localToSession.cbegin(); it != localToSession.cend(); ++it) {
        pairs.append(QStringLiteral("%1->%2").arg(it.key()).arg(it.value()));
        sessions.insert(it.value());
    }
    return QStringLiteral("archive_diarize_map stream=%1 localToSession=%2 uniqueSession=%3 uniqueLocal=%4")
        .arg(ArchiveAudio::streamName(stream), pairs.join(QLatin1Char(',')))
        .arg(sessions.size())
        .arg(localToSession.size());
}

}  // namespace

bool belongsTo(const SegmentFields& segment, ArchivedPCMStream stream)
{
    const bool me = !segment.themSpeakerIndex && (segment.meSpeakerIndex || isMeLabel(segment.speakerLabel));
    return me == (stream == ArchivedPCMStream::me);
}

double spokenSeconds(const QString& text)
{
    return std::max(secondsPerWord * double(FinalTranscriptChoice::wordCount(text)), minimumEstimate);
}

double lineDuration(const QList<TranscriptSegment>& segments, qsizetype index, ArchivedPCMStream stream)
{
    const TranscriptSegment& s = segments[index];
    const double estimate = spokenSeconds(s.text);
    for (qsizetype j = index + 1; j < segments.size(); ++j) {
        if (belongsTo(segments[j], stream) && segments[j].date > s.date) {
            const double gap = secondsSince(s.date, segments[j].date);
            return std::max(estimate, std::min(std::max(gap, minimumGap), maximumGap));
        }
    }
    return std::max(estimate, maximumGap);
}

Outcome map(const Window& window, const QList<TranscriptSegment>& segments, Registries registries,
            const std::function<void(const QString&)>& log)
{
    ThemSpeakerRegistry& registry = window.stream == ArchivedPCMStream::me ? registries.me : registries.them;
    const QList<SpeakerRange> ranges = SpeakerFeatures::rangesFromDiarization(window.result);
    const QMap<qint64, qint64> localToSession = registry.assignSessionSpeakers(
        SpeakerFeatures::voiceFeatures(window.samples, ranges), SpeakerFeatures::firstStartTimes(ranges),
        SpeakerFeatures::speakingDurations(ranges));
    const double w0 = double(window.startSample) / ArchiveAudio::sampleRate;
    log(mapNote(window.stream, localToSession));

    QList<TimedRange> turns;
    for (const DiarizedSegment& turn : window.result.segments) {
        if (turn.speakers.isEmpty() || !localToSession.contains(turn.speakers.first()))
            continue;
        const double start = w0 + turn.start;
        const double end = w0 + std::max(turn.end, turn.start);
        if (start < end)
            turns.append({start, end, localToSession.value(turn.speakers.first())});
    }
    std::stable_sort(turns.begin(), turns.end(), [](const TimedRange& a, const TimedRange& b) { return a.start < b.start; });
    if (turns.isEmpty())
        return {segments, 0, false};

    const double w1 = w0 + double(window.samples.size()) / ArchiveAudio::sampleRate;
    Outcome outcome{{}, 0, true};
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptSegment& s = segments[i];
        const double t = secondsSince(window.recordedAt, s.date);
        if (!belongsTo(s, window.stream) || !(t < w1 + selectionAfter && t + selectionTolerance >= w0 - selectionBefore)) {
            outcome.segments.append(s);
            continue;
        }
        const double duration = lineDuration(segments, i, window.stream);
        const double a = t - leadIn;
        const double b = std::min(std::max(t + duration, t + minimumTail), w1 + windowEndSlack);
        QList<TimedRange> overlapping;
        for (const TimedRange& turn : turns)
            if (a < turn.end && turn.start < b)
                overlapping.append(turn);
        if (overlapping.isEmpty()) {
            outcome.segments.append(s);
            continue;
        }
        const bool single = std::all_of(overlapping.cbegin(), overlapping.cend(), [&](const TimedRange& turn) {
            return turn.sessionIndex == overlapping.first().sessionIndex;
        });
        if (single) {
            outcome.segments.append(labelled(s, s.text, s.date, overlapping.first().sessionIndex, window.stream, registries));
            ++outcome.relabelled;
            continue;
        }
        const double D = std::max(b - a, minimumSplitLength);
        QList<ThemTranscriptMerger::SessionRange> relative;
        for (const TimedRange& turn : overlapping)
            relative.append({float(std::max(turn.start - a, 0.0)), float(std::min(turn.end - a, D)), turn.sessionIndex});
        const QList<ThemTranscriptMerger::Part> parts = ThemTranscriptMerger::mergeRanges(s.text, relative, float(D));
        if (parts.isEmpty()) {
            outcome.segments.append(s);
        } else if (parts.size() == 1) {
            outcome.segments.append(labelled(s, s.text, s.date, parts.first().sessionIndex, window.stream, registries));
            ++outcome.relabelled;
        } else {
            const qsizetype n = parts.size();
            for (qsizetype j = 0; j < n; ++j) {
                const double at = a + D * double(j) / double(n) + splitDateOffset;
                const QDateTime date = window.recordedAt.addMSecs(qint64(std::llround(at * 1000)));
                outcome.segments.append(labelled(s, parts[j].text, date, parts[j].sessionIndex, window.stream, registries));
            }
            outcome.relabelled += n;
        }
    }
    return outcome;
}

}  // namespace vesk::ArchiveSpeakerMapping
