#include "companion/MeetingCoachExcerpts.h"

#include "companion/MeetingCoachChatCompletion.h"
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

// What a taken line costs of the excerpts' budget, its line feed included. A meeting in a Latin-script language is
// measured in characters: common tokenizers make two to four of them a token, and its whole request stays near
// 4,200 tokens in English and 5,000 in German. In other scripts a character can be a token or more (the estimate
// weighs a Chinese meeting's lines at over 1.5 a character), so there a line is weighed by the request's own token
// estimate against what as many ASCII letters weigh: the request and its answer then fit a context of 8,192 tokens
// in any script.
class ExcerptBudget {
public:
    explicit ExcerptBudget(const MeetingCoachContext& context)
        : m_byTokens(!context.isLatinScriptMeeting())
    {
    }

    qsizetype limit() const
    {
        return m_byTokens ? excerptCharacterBudget * MeetingCoachChatCompletion::estimatedTokenTenths(U'a')
                          : excerptCharacterBudget;
    }
    qsizetype cost(const QString& line) const
    {
        return m_byTokens ? MeetingCoachChatCompletion::estimatedTokenTenths(line)
                                + MeetingCoachChatCompletion::estimatedTokenTenths(U'\n')
                          : line.size() + 1;
    }
    // Whether a line that does not fit pushes out as many of the earliest lines as it takes to fit, rather than
    // one: a token-weighed meeting is held to its budget, since past it the request no longer fits the context.
    bool dropsUntilItFits() const { return m_byTokens; }

private:
    bool m_byTokens;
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

    const ExcerptBudget budget(context);
    std::deque<std::pair<QString, qsizetype>> taken;  // each line with its cost
    qsizetype total = 0;
    bool dropping = false;
    for (const Candidate& candidate : candidates) {
        if (onlyProjectLines && candidate.score < projectContentScore)
            continue;
        const qsizetype cost = budget.cost(candidate.line);
        if (total + cost > budget.limit()) {
            // Once lines are being dropped the walk goes on to the meeting's end, however few are left.
            if (!dropping && qsizetype(taken.size()) < excerptLinesBeforeDropping)
                break;
            dropping = true;
            if (budget.dropsUntilItFits()) {
                // A line longer than the whole budget would push out every other one and still not fit.
                if (cost > budget.limit())
                    continue;
                while (total + cost > budget.limit()) {
                    total -= taken.front().second;
                    taken.pop_front();
                }
            } else {
                total -= taken.front().second;
                taken.pop_front();
            }
        }
        taken.emplace_back(candidate.line, cost);
        total += cost;
    }
    QStringList lines;
    if (!taken.empty()) {
        for (const auto& [line, cost] : taken)
            lines << line;
        return lines.join(QLatin1Char('\n'));
    }
    for (qsizetype i = std::max<qsizetype>(0, segments.size() - excerptFallbackLines); i < segments.size(); ++i)
        lines << excerptLine(segments[i], segments[i].text, context);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace vesk::MeetingCoach
