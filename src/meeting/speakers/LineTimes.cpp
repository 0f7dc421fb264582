#include "meeting/speakers/LineTimes.h"

#include "core/WordSplitter.h"
#include "meeting/transcript/MeetingSegmentDraft.h"

#include <algorithm>
#include <numeric>

namespace vesk {

namespace {

constexpr double secondsPerWord = 0.4;
constexpr double minimumEstimate = 1.5;
constexpr double minimumGap = 0.75;
constexpr double maximumGap = 20.0;
constexpr double liveLeadIn = 0.5;

double seconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

double secondsSince(const QDateTime& from, const QDateTime& date)
{
    return double(from.msecsTo(date)) / 1000.0;
}

}  // namespace

namespace Stretches {

QList<Stretch> unite(QList<Stretch> stretches)
{
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
    QList<Stretch> united;
    for (const Stretch& s : std::as_const(stretches)) {
        if (!(s.end > s.start))
            continue;
        if (!united.isEmpty() && s.start <= united.last().end)
            united.last().end = std::max(united.last().end, s.end);
        else
            united.append(s);
    }
    return united;
}

QList<Stretch> intersect(const QList<Stretch>& a, const QList<Stretch>& b)
{
    QList<Stretch> result;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const double start = std::max(a[i].start, b[j].start);
        const double end = std::min(a[i].end, b[j].end);
        if (end > start)
            result.append({start, end});
        if (a[i].end < b[j].end)
            ++i;
        else
            ++j;
    }
    return result;
}

double length(const QList<Stretch>& stretches)
{
    double total = 0;
    for (const Stretch& s : stretches)
        total += s.end - s.start;
    return total;
}

}  // namespace Stretches

namespace LineTimes {

bool belongsTo(const SegmentFields& segment, ArchivedPCMStream stream)
{
    const bool me = !segment.themSpeakerIndex && (segment.meSpeakerIndex || isMeLabel(segment.speakerLabel));
    return me == (stream == ArchivedPCMStream::me);
}

qint64 words(const QString& text)
{
    return WordSplitter::words(text).size();
}

double leadInOf(Dating dating)
{
    return dating == Dating::pass ? 0.0 : liveLeadIn;
}

double spokenSeconds(const QString& text)
{
    return std::max(secondsPerWord * double(words(text)), minimumEstimate);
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

QList<std::optional<Stretch>> lineStretches(const QList<TranscriptSegment>& segments, const QList<qsizetype>& rows,
                                            Dating dating)
{
    const double lead = leadInOf(dating);
    QList<qsizetype> order;
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (belongsTo(segments[i], ArchivedPCMStream::them))
            order.append(i);
    // By date, and lines of one date in list order: the first of a date gives them all its stretch.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return segments[a].date < segments[b].date; });
    QList<std::optional<Stretch>> stretches(segments.size());
    for (qsizetype row : rows) {
        if (row < 0 || row >= segments.size() || !belongsTo(segments[row], ArchivedPCMStream::them))
            continue;
        const QDateTime& date = segments[row].date;
        const auto first = std::lower_bound(order.cbegin(), order.cend(), date,
                                            [&](qsizetype i, const QDateTime& d) { return segments[i].date < d; });
        const auto next = std::upper_bound(first, order.cend(), date,
                                           [&](const QDateTime& d, qsizetype i) { return d < segments[i].date; });
        const double t = seconds(segments[*first].date);
        // The stream's last line keeps the mapping's long tail: a pass's line of it may be dated seconds away.
        Stretch stretch{t - lead, t + lineDuration(segments, *first, ArchivedPCMStream::them)};
        if (next != order.cend())
            stretch.end = std::min(stretch.end, seconds(segments[*next].date) - lead);
        stretches[row] = stretch;
    }
    return stretches;
}

QList<std::optional<Stretch>> lineStretches(const QList<TranscriptSegment>& segments, Dating dating)
{
    QList<qsizetype> rows(segments.size());
    std::iota(rows.begin(), rows.end(), qsizetype(0));
    return lineStretches(segments, rows, dating);
}

Stretch lineStretch(const QList<TranscriptSegment>& segments, qsizetype index)
{
    return lineStretches(segments, {index}).value(index).value_or(Stretch{});
}

}  // namespace LineTimes
}  // namespace vesk
