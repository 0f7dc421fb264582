#include "speech/speakers/ThemTranscriptMerger.h"

#include "speech/speakers/ThemSpeakerRegistry.h"

#include "core/WordSplitter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::ThemTranscriptMerger {

namespace {

constexpr double kMinimumTotal = 0.001;
// Word shares this close to a half are taken as a half: the stretches come from float times.
constexpr double kHalfWordTolerance = 1e-4;

qint64 idOf(const SpeakerRange& range) { return range.localId; }
qint64 idOf(const SessionRange& range) { return range.sessionIndex; }

// The speaker at a time: the first range holding it; else the last range that ended before it (the speaker who
// spoke last before a gap); else the range whose centre is nearest (earlier range on a tie).
template <typename Range>
std::optional<qint64> speakerAt(const QList<Range>& ranges, double time)
{
    for (const Range& range : ranges)
        if (range.start <= time && time < range.end)
            return idOf(range);
    for (qsizetype i = ranges.size() - 1; i >= 0; --i)
        if (ranges[i].end <= time)
            return idOf(ranges[i]);
    std::optional<qint64> nearest;
    double best = std::numeric_limits<double>::infinity();
    for (const Range& range : ranges) {
        const double distance = std::abs((double(range.start) + range.end) / 2.0 - time);
        if (distance < best) {
            best = distance;
            nearest = idOf(range);
        }
    }
    return nearest;
}

template <typename Range>
double totalLength(const QList<Range>& ranges, std::optional<float> duration)
{
    double largestEnd = -std::numeric_limits<double>::infinity();
    for (const Range& range : ranges)
        largestEnd = std::max(largestEnd, double(range.end));
    double total = duration && largestEnd <= *duration ? double(*duration) : largestEnd;
    return total <= kMinimumTotal ? kMinimumTotal : total;
}

// Spreads the words evenly over `total` seconds and joins consecutive words of one speaker as the text spaced them.
template <typename SessionAt>
QList<Part> groupWords(const QList<WordSplitter::Word>& list, double total, SessionAt sessionAt)
{
    QList<Part> parts;
    QList<QList<WordSplitter::Word>> groups;
    QList<qint64> owners;
    const auto n = list.size();
    for (qsizetype i = 0; i < n; ++i) {
        const double time = total * ((double(i) + 0.5) / double(n));
        const std::optional<qint64> session = sessionAt(time);
        if (!session)
            continue;
        if (!owners.isEmpty() && owners.last() == *session) {
            groups.last().append(list[i]);
        } else {
            owners.append(*session);
            groups.append({list[i]});
        }
    }
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QString joined = WordSplitter::join(groups[g]);
        if (!joined.isEmpty())
            parts.append({owners[g], joined});
    }
    return parts;
}

// How many of `words` words each stretch of speech of `seconds` takes, in order: the words run evenly over the
// speech, and each stretch ends at the word border nearest to where its share of them ends, so that a word too many
// or too few by rounding stays between two neighbours instead of pushing every later word one stretch along. On a
// border half a word from two, the shorter neighbour takes the fewer, as a short answer holding a word and a half
// is one word spoken slowly.
QList<qsizetype> wordShares(const QList<double>& seconds, qsizetype words)
{
    double spoken = 0;
    for (double s : seconds)
        spoken += s;
    QList<qsizetype> counts(seconds.size(), 0);
    if (seconds.isEmpty() || words <= 0 || !(spoken > 0))
        return counts;
    qsizetype border = 0;
    double reached = 0;
    for (qsizetype i = 0; i + 1 < seconds.size(); ++i) {
        reached += seconds[i];
        const double at = double(words) * reached / spoken;
        const double below = std::floor(at);
        const bool half = std::abs(at - below - 0.5) < kHalfWordTolerance;
        const double nearest = half ? (seconds[i] > seconds[i + 1] ? below + 1 : below) : std::round(at);
        const qsizetype next = std::clamp(qsizetype(nearest), border, words);
        counts[i] = next - border;
        border = next;
    }
    counts.last() = words - border;
    return counts;
}

template <typename Range>
void sortByStart(QList<Range>& ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
}

}  // namespace

QStringList words(const QString& text)
{
    return WordSplitter::words(text);
}

QList<SpeakerRange> speakerRanges(const DiarizationResult& result)
{
    QList<SpeakerRange> ranges;
    for (const DiarizedSegment& segment : result.segments) {
        if (segment.speakers.size() != 1)
            continue;
        const float end = std::max(segment.end, segment.start);
        if (segment.start < end)
            ranges.append({segment.speakers.first(), segment.start, end});
    }
    sortByStart(ranges);
    return ranges;
}

std::optional<qint64> localIdAt(const QList<SpeakerRange>& ranges, double time)
{
    return speakerAt(ranges, time);
}

std::optional<qint64> sessionIndexAt(const QList<SessionRange>& ranges, double time)
{
    return speakerAt(ranges, time);
}

QList<Part> fallbackParts(const QString& text, const QMap<qint64, qint64>& sessionIds)
{
    // With no speaker mapped the words are still spoken words: they stay, as unattributed speech.
    if (sessionIds.isEmpty())
        return {{SessionSpeakerIDs::unattributed, text}};
    const QList<qint64> values = sessionIds.values();
    return {{*std::min_element(values.begin(), values.end()), text}};
}

QList<Part> merge(const QString& text, const DiarizationResult& result, const QMap<qint64, qint64>& sessionIds,
                  std::optional<float> duration)
{
    const QList<WordSplitter::Word> list = WordSplitter::split(text);
    if (list.isEmpty())
        return {};
    const QList<SpeakerRange> ranges = speakerRanges(result);
    if (ranges.isEmpty() || sessionIds.isEmpty())
        return fallbackParts(text, sessionIds);
    const double total = totalLength(ranges, duration);
    const qint64 firstMapped = sessionIds.first();
    QList<Part> parts = groupWords(list, total, [&](double time) -> std::optional<qint64> {
        const qint64 local = localIdAt(ranges, time).value_or(ranges.last().localId);
        return sessionIds.value(local, firstMapped);
    });
    if (parts.isEmpty())
        return fallbackParts(text, sessionIds);
    return parts;
}

QList<TimedPart> mergeTimedRanges(const QString& text, const QList<SessionRange>& ranges, float duration)
{
    const QList<WordSplitter::Word> list = WordSplitter::split(text);
    if (list.isEmpty())
        return {};
    QList<SessionRange> usable;
    for (const SessionRange& range : ranges) {
        const SessionRange within{std::max(range.start, 0.0f), std::min(range.end, duration), range.sessionIndex};
        if (within.start < within.end)
            usable.append(within);
    }
    if (usable.isEmpty()) {
        // Ranges without length still say who spoke in the window; without any, the speech is unattributed.
        if (ranges.isEmpty())
            return {{{SessionSpeakerIDs::unattributed, text}, 0}};
        const auto smallest = std::min_element(ranges.begin(), ranges.end(), [](const SessionRange& a, const SessionRange& b) {
            return a.sessionIndex < b.sessionIndex;
        });
        return {{{smallest->sessionIndex, text}, 0}};
    }
    sortByStart(usable);
    // Each range's own speech: what no earlier range holds, so a moment two speakers share counts once. An earlier
    // range only covers a stretch from this one's start on, so what is left is one piece.
    QList<double> own;
    double reach = -std::numeric_limits<double>::infinity();
    for (const SessionRange& range : std::as_const(usable)) {
        own.append(std::max(0.0, double(range.end) - std::max(double(range.start), reach)));
        reach = std::max(reach, double(range.end));
    }
    const QList<qsizetype> counts = wordShares(own, list.size());
    QList<TimedPart> parts;
    QList<WordSplitter::Word> group;
    const auto close = [&] {
        const QString joined = WordSplitter::join(group);
        if (!joined.isEmpty())
            parts.last().part.text = joined;
        else
            parts.removeLast();
        group.clear();
    };
    qsizetype next = 0;
    for (qsizetype r = 0; r < usable.size(); ++r) {
        if (counts[r] == 0)
            continue;
        if (parts.isEmpty() || parts.last().part.sessionIndex != usable[r].sessionIndex) {
            if (!parts.isEmpty())
                close();
            parts.append({{usable[r].sessionIndex, QString()}, usable[r].start});
        }
        for (qsizetype w = 0; w < counts[r]; ++w)
            group.append(list[next++]);
    }
    close();
    return parts;
}

QList<Part> mergeRanges(const QString& text, const QList<SessionRange>& ranges, float duration)
{
    QList<Part> parts;
    for (const TimedPart& timed : mergeTimedRanges(text, ranges, duration))
        parts.append(timed.part);
    return parts;
}

}  // namespace vesk::ThemTranscriptMerger
