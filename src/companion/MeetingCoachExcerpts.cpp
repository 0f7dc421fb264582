#include "companion/MeetingCoachExcerpts.h"

#include "companion/MeetingCoachClassifiers.h"
#include "companion/MeetingCoachLabels.h"
#include "companion/MeetingCoachWords.h"

#include <deque>

namespace vesk::MeetingCoach {

namespace {

constexpr qsizetype fewestExcerptWords = 4;

QString excerptLine(const MeetingCoachEntry& segment, const QString& text, const MeetingCoachContext& context)
{
    return segment.date.toLocalTime().toString(QStringLiteral("HH:mm")) + QLatin1Char(' ')
           + displaySpeakerLabel(segment.speakerLabel, context) + QStringLiteral(": ") + text;
}

struct Candidate {
    QString line;
    int score = 0;
};

}  // namespace

QString transcriptExcerpts(const QList<MeetingCoachEntry>& segments, const MeetingCoachContext& context)
{
    QList<Candidate> candidates;
    bool anyProjectLine = false;
    for (const MeetingCoachEntry& segment : segments) {
        const QString text = segment.text.trimmed();
        if (blankWords(text).size() < fewestExcerptWords || isSmallTalk(text) || isNoise(text))
            continue;
        const int score = projectScore(text, context);
        if (score < 0)
            continue;
        candidates.append({excerptLine(segment, text, context), score});
        anyProjectLine = anyProjectLine || score >= projectContentScore;
    }

    // The project score counts English keywords: in a meeting spoken in another language the few lines it marks
    // (a product name, an English loanword) are no better than the rest, and narrowing to them would leave out the
    // meeting's own decisions. There every candidate is kept.
    const bool onlyProjectLines = anyProjectLine && context.isEnglishMeeting();

    // Each taken line costs its length and a line feed.
    std::deque<QString> taken;
    qsizetype total = 0;
    for (const Candidate& candidate : candidates) {
        if (onlyProjectLines && candidate.score < projectContentScore)
            continue;
        const qsizetype cost = candidate.line.size() + 1;
        if (total + cost > excerptCharacterBudget) {
            if (qsizetype(taken.size()) < excerptLinesBeforeDropping)
                break;
            total -= taken.front().size() + 1;
            taken.pop_front();
        }
        taken.push_back(candidate.line);
        total += cost;
    }
    QStringList lines;
    if (!taken.empty()) {
        for (const QString& line : taken)
            lines << line;
        return lines.join(QLatin1Char('\n'));
    }
    for (qsizetype i = std::max<qsizetype>(0, segments.size() - excerptFallbackLines); i < segments.size(); ++i)
        lines << excerptLine(segments[i], segments[i].text, context);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace vesk::MeetingCoach
