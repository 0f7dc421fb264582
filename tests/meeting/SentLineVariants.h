#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <string_view>
#include <vector>

namespace vesk::test {

// The lines of a meeting as a sync sent them: a line of one's own and one of a numbered speaker of the other side,
// 1.5 s apart from `start` on.
inline QList<TranscriptSegment> sentMeetingLines(const QDateTime& start)
{
    QList<TranscriptSegment> lines(2);
    lines[0].speakerLabel = QStringLiteral("Me");
    lines[0].text = QStringLiteral("the budget is approved");
    lines[0].date = start.addMSecs(1500);
    lines[1].speakerLabel = QStringLiteral("Speaker 2");
    lines[1].text = QStringLiteral("send it to therapist");
    lines[1].date = start.addMSecs(3000);
    return lines;
}

// The same lines as they stand later, changed in one way that keeps every word and the order of its letters, or
// not at all ("identical").
struct SentLineVariant {
    const char* name;
    QList<TranscriptSegment> lines;
    bool identical() const { return std::string_view(name) == "identical"; }
};

inline std::vector<SentLineVariant> sentLineVariants(const QDateTime& start)
{
    const QList<TranscriptSegment> sent = sentMeetingLines(start);
    std::vector<SentLineVariant> variants;
    const auto changed = [&](const char* name, auto change) {
        QList<TranscriptSegment> lines = sent;
        change(lines);
        variants.push_back({name, lines});
    };
    changed("identical", [](QList<TranscriptSegment>&) {});
    changed("a speaker", [](QList<TranscriptSegment>& lines) { lines[1].speakerLabel = QStringLiteral("Speaker 3"); });
    changed("a custom speaker name", [](QList<TranscriptSegment>& lines) { lines[1].speakerLabel = QStringLiteral("Ana"); });
    changed("a line's time", [](QList<TranscriptSegment>& lines) { lines[1].date = lines[1].date.addMSecs(700); });
    changed("a line split in two", [](QList<TranscriptSegment>& lines) {
        TranscriptSegment rest = lines[1];
        lines[1].text = QStringLiteral("send it to");
        rest.text = QStringLiteral("therapist");
        rest.date = rest.date.addMSecs(1000);
        lines.append(rest);
    });
    changed("a moved blank", [](QList<TranscriptSegment>& lines) { lines[1].text = QStringLiteral("send it to the rapist"); });
    changed("a no-break space",
            [](QList<TranscriptSegment>& lines) { lines[0].text = QStringLiteral("the budget\u00A0is approved"); });
    return variants;
}

}  // namespace vesk::test
