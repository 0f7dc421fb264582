#include "companion/MeetingCoachExcerpts.h"

#include "companion/MeetingCoachChatCompletion.h"
#include "companion/MeetingCoachClassifiers.h"
#include "companion/MeetingCoachGeneration.h"
#include "companion/MeetingCoachLabels.h"
#include "companion/MeetingCoachOnDeviceGenerator.h"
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

// What a taken line costs of the excerpts' budget, its line feed included. A meeting in a Latin-script language is
// measured in characters: common tokenizers make two to four of them a token, and its whole request stays near
// 4,200 tokens in English and 5,000 in German. In other scripts a character can be a token or more (the estimate
// weighs a Chinese meeting's lines at over 1.5 a character), so there a line is weighed by the request's own token
// estimate against what as many ASCII letters weigh: the request and its answer then fit a context of 8,192 tokens
// in any script. Any meeting's excerpts whose request would not fit are weighed that way again.
class ExcerptBudget {
public:
    static ExcerptBudget forMeeting(const MeetingCoachContext& context)
    {
        return ExcerptBudget(!context.isLatinScriptMeeting());
    }
    static ExcerptBudget byTokens() { return ExcerptBudget(true); }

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
    explicit ExcerptBudget(bool byTokens)
        : m_byTokens(byTokens)
    {
    }

    bool m_byTokens;
};

// How a walk begins: taking lines until the budget is full, and only then dropping the earliest ones for each
// further line (unless the budget filled with fewer than excerptLinesBeforeDropping, which ends the walk), or
// dropping from its first line on, so that it always ends with the latest lines that fit.
enum class WalkStart { filling, dropping };

// The lines kept of `lines` in their order, walked against `budget`.
QStringList walk(const QStringList& lines, const ExcerptBudget& budget, WalkStart start)
{
    std::deque<std::pair<QString, qsizetype>> taken;  // each line with its cost
    qsizetype total = 0;
    bool dropping = start == WalkStart::dropping;
    for (const QString& line : lines) {
        const qsizetype cost = budget.cost(line);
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
        taken.emplace_back(line, cost);
        total += cost;
    }
    QStringList kept;
    for (const auto& [line, cost] : taken)
        kept << line;
    return kept;
}

// Whether the review's request with these excerpts, and its longest answer, fit the context a model server is
// given for it, by the same estimate the request's deadlines are set by.
bool requestFits(const QString& excerpts, const QList<MeetingCoachEntry>& segments, const MeetingCoachContext& context)
{
    const TalkSplit split = talkSplit(segments);
    const int requestTokens = MeetingCoachChatCompletion::estimatedRequestTokens(
        MeetingCoachOnDeviceGenerator::instructions(context, split.you, split.them),
        MeetingCoachOnDeviceGenerator::prompt(excerpts));
    return requestTokens + MeetingCoachChatCompletion::maxAnswerTokens
           <= MeetingCoachChatCompletion::reviewContextTokens;
}

}  // namespace

QString transcriptExcerpts(const QList<MeetingCoachEntry>& segments, const MeetingCoachContext& context)
{
    // The project score counts English keywords: in a meeting spoken in another language the few lines it marks
    // (a product name, an English loanword) are no better than the rest, and narrowing to them would leave out the
    // meeting's own decisions. There every candidate is kept.
    QStringList candidates;
    QStringList projectLines;
    for (const MeetingCoachEntry& segment : segments) {
        const QString text = segment.text.trimmed();
        if (blankWords(text).size() < fewestExcerptWords || isSmallTalk(text) || isNoise(text))
            continue;
        const int score = projectScore(text, context);
        if (score < 0)
            continue;
        candidates << excerptLine(segment, text, context);
        if (score >= projectContentScore)
            projectLines << candidates.constLast();
    }
    const bool onlyProjectLines = !projectLines.isEmpty() && context.isEnglishMeeting();

    const ExcerptBudget budget = ExcerptBudget::forMeeting(context);
    QStringList lines = walk(onlyProjectLines ? projectLines : candidates, budget, WalkStart::filling);
    if (lines.isEmpty()) {
        for (qsizetype i = std::max<qsizetype>(0, segments.size() - excerptFallbackLines); i < segments.size(); ++i)
            lines << excerptLine(segments[i], segments[i].text, context);
    }
    QString excerpts = lines.join(QLatin1Char('\n'));
    // Counted in characters, the lines of a meeting whose text is in another script than its language's (Chinese
    // recognised as English, an older meeting in a language Settings do not offer, which reads as English) can
    // come to several times the context; so can the last raw lines used when nothing qualified. Such excerpts
    // keep the latest of their lines that the token-weighed budget holds.
    if (!requestFits(excerpts, segments, context))
        excerpts = walk(lines, ExcerptBudget::byTokens(), WalkStart::dropping).join(QLatin1Char('\n'));
    return excerpts;
}

}  // namespace vesk::MeetingCoach
