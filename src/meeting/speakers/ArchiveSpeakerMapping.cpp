#include "meeting/speakers/ArchiveSpeakerMapping.h"

#include "speech/speakers/SpeakerFeatures.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/speakers/ThemTranscriptMerger.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace vesk::ArchiveSpeakerMapping {

namespace {

using LineTimes::belongsTo;
using LineTimes::lineDuration;

constexpr double minimumTail = 0.75;
constexpr double windowEndSlack = 0.25;
constexpr double selectionBefore = 0.75;
constexpr double selectionTolerance = 0.05;
constexpr double selectionAfter = 0.75;
constexpr double minimumSplitLength = 0.25;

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

// The date of the stream's next line after `index` in the list, if any.
std::optional<QDateTime> nextLineDate(const QList<TranscriptSegment>& segments, qsizetype index, ArchivedPCMStream stream)
{
    for (qsizetype j = index + 1; j < segments.size(); ++j)
        if (belongsTo(segments[j], stream))
            return segments[j].date;
    return std::nullopt;
}

// A later piece of a split line is dated where its voice's turn began, but after the piece before it and before the
// stream's next line, so the lines keep their order; a next line of the split line's own date leaves no room between
// them, so the pieces take that date and their list order.
QDateTime laterPartDate(const QDateTime& turnStart, const QDateTime& previous, const QDateTime& lineDate,
                        const std::optional<QDateTime>& next)
{
    if (next && *next <= lineDate)
        return lineDate;
    QDateTime date = std::max(turnStart, previous.addMSecs(1));
    if (next)
        date = std::min(date, next->addMSecs(-1));
    return std::max(date, previous);
}

// The turns a line at `t` holds of those overlapping its time [a, b), where a = t - `lead`: a live line is dated up
// to half a second after its speech began, so a turn that began within that allowance is the line's, from its
// start, and one that began before held the line before and counts only from the line's date. The next line draws
// the same border: a turn begun within its lead-in is its, and one going on across its date counts here up to that
// date, as this line's words run to it. A pass's line has no lead-in: a turn begun before the next line's date is
// this line's. Where nothing is left, every overlapping turn counts.
QList<TimedRange> heardIn(const QList<TimedRange>& overlapping, double t, double lead, std::optional<double> next,
                          double b)
{
    const double a = t - lead;
    const bool bounded = next && *next - lead > t;
    const double end = bounded ? std::min(b, *next) : b;
    QList<TimedRange> heard;
    for (const TimedRange& turn : overlapping) {
        if (bounded && turn.start + selectionTolerance >= *next - lead)
            continue;
        const TimedRange own{turn.start < a ? std::max(turn.start, t) : turn.start, std::min(turn.end, end), turn.sessionIndex};
        if (own.start < own.end)
            heard.append(own);
    }
    return heard.isEmpty() ? overlapping : heard;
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

Outcome map(const Window& window, const QList<TranscriptSegment>& segments, Registries registries)
{
    ThemSpeakerRegistry& registry = window.stream == ArchivedPCMStream::me ? registries.me : registries.them;
    const QList<SpeakerRange> ranges = SpeakerFeatures::rangesFromDiarization(window.result);
    const QMap<qint64, qint64> localToSession = registry.assignSessionSpeakers(
        SpeakerFeatures::voiceFeatures(window.samples, ranges), SpeakerFeatures::firstStartTimes(ranges),
        SpeakerFeatures::speakingDurations(ranges));
    const double w0 = double(window.startSample) / ArchiveAudio::sampleRate;
    const QString note = mapNote(window.stream, localToSession);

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
    const double w1 = w0 + double(window.samples.size()) / ArchiveAudio::sampleRate;
    const double epoch = double(window.recordedAt.toMSecsSinceEpoch()) / 1000.0;
    const qint64 endSample = window.startSample + window.samples.size();
    const Stretch span{epoch + w0, epoch + double(endSample) / ArchiveAudio::sampleRate};
    if (turns.isEmpty())
        return {segments, 0, {}, {}, span, note, false};

    Outcome outcome{{}, 0, {}, {}, span, note, true};
    const auto inWindow = [&](const TranscriptSegment& s) {
        const double t = secondsSince(window.recordedAt, s.date);
        return belongsTo(s, window.stream) && t < w1 + selectionAfter && t + selectionTolerance >= w0 - selectionBefore;
    };
    // Only the lines the window may reach hand their stretches on: a long meeting's other lines cost it nothing.
    QList<qsizetype> reachable;
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (inWindow(segments[i]))
            reachable.append(i);
    const QList<std::optional<Stretch>> stretches = LineTimes::lineStretches(segments, reachable, window.dating);
    const double lead = LineTimes::leadInOf(window.dating);
    outcome.segments.reserve(segments.size());
    outcome.pieces.reserve(segments.size());
    for (const TimedRange& turn : std::as_const(turns))
        outcome.turns.append({{epoch + turn.start, epoch + turn.end}, turn.sessionIndex});
    const auto reach = [&](const TranscriptSegment& made, qsizetype from) {
        outcome.segments.append(made);
        outcome.pieces.append(Piece{segments[from], from, stretches.value(from), LineTimes::words(made.text)});
    };
    const auto keep = [&](const TranscriptSegment& s) {
        outcome.segments.append(s);
        outcome.pieces.append(std::nullopt);
    };
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptSegment& s = segments[i];
        if (!inWindow(s)) {
            keep(s);
            continue;
        }
        const double t = secondsSince(window.recordedAt, s.date);
        const double duration = lineDuration(segments, i, window.stream);
        const double a = t - lead;
        const double b = std::min(std::max(t + duration, t + minimumTail), w1 + windowEndSlack);
        QList<TimedRange> overlapping;
        for (const TimedRange& turn : turns)
            if (a < turn.end && turn.start < b)
                overlapping.append(turn);
        if (overlapping.isEmpty()) {
            keep(s);
            continue;
        }
        const std::optional<QDateTime> next = nextLineDate(segments, i, window.stream);
        const std::optional<double> nextAt =
            next ? std::optional(secondsSince(window.recordedAt, *next)) : std::nullopt;
        const QList<TimedRange> heard = heardIn(overlapping, t, lead, nextAt, b);
        const bool single = std::all_of(heard.cbegin(), heard.cend(), [&](const TimedRange& turn) {
            return turn.sessionIndex == heard.first().sessionIndex;
        });
        if (single) {
            reach(labelled(s, s.text, s.date, heard.first().sessionIndex, window.stream, registries), i);
            ++outcome.relabelled;
            continue;
        }
        const double D = std::max(b - a, minimumSplitLength);
        QList<ThemTranscriptMerger::SessionRange> relative;
        for (const TimedRange& turn : heard)
            relative.append({float(std::max(turn.start - a, 0.0)), float(std::min(turn.end - a, D)), turn.sessionIndex});
        const QList<ThemTranscriptMerger::TimedPart> parts = ThemTranscriptMerger::mergeTimedRanges(s.text, relative, float(D));
        if (parts.isEmpty()) {
            keep(s);
        } else if (parts.size() == 1) {
            reach(labelled(s, s.text, s.date, parts.first().part.sessionIndex, window.stream, registries), i);
            ++outcome.relabelled;
        } else {
            QDateTime date = s.date;
            for (qsizetype j = 0; j < parts.size(); ++j) {
                if (j > 0)
                    date = laterPartDate(window.recordedAt.addMSecs(qint64(std::llround((a + parts[j].start) * 1000))),
                                         date, s.date, next);
                reach(labelled(s, parts[j].part.text, date, parts[j].part.sessionIndex, window.stream, registries), i);
            }
            outcome.relabelled += parts.size();
        }
    }
    return outcome;
}

}  // namespace vesk::ArchiveSpeakerMapping
