#include "companion/MeetingCoachExcerpts.h"

#include "companion/MeetingCoachChatCompletion.h"
#include "companion/MeetingCoachClassifiers.h"
#include "companion/MeetingCoachGeneration.h"
#include "companion/MeetingCoachLabels.h"
#include "companion/MeetingCoachLatestPart.h"
#include "companion/MeetingCoachOnDeviceGenerator.h"
#include "companion/MeetingCoachWords.h"

#include <deque>
#include <optional>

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
    // Weighed by tokens and held to `limit` tenths of a token.
    static ExcerptBudget byTokens(qsizetype limit) { return ExcerptBudget(true, limit); }

    qsizetype limit() const
    {
        if (m_limit)
            return *m_limit;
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
    explicit ExcerptBudget(bool byTokens, std::optional<qsizetype> limit = std::nullopt)
        : m_byTokens(byTokens), m_limit(limit)
    {
    }

    bool m_byTokens;
    std::optional<qsizetype> m_limit;
};

// How a walk begins: taking lines until the budget is full, and only then dropping the earliest ones for each
// further line (unless the budget filled with fewer than excerptLinesBeforeDropping, which ends the walk), or
// dropping from its first line on, so that it always ends with the latest lines that fit.
enum class WalkStart { filling, dropping };

// A line of the excerpts and where its text begins after its time and speaker.
struct ExcerptLine {
    QString line;
    qsizetype head = 0;
};

// The latest part of `line` whose cost in `budget` (by tokens) is at most `room`: its time and speaker with the
// latest part of its text that fits, or where not even they fit, the latest part of the line alone.
QString latestPartThatFits(const ExcerptLine& line, const ExcerptBudget& budget, qsizetype room)
{
    const QStringView whole(line.line);
    const QStringView head = whole.first(line.head);
    const qsizetype roomForText = room - budget.cost(head.toString());
    if (roomForText < 0)
        return whole.sliced(latestPartStart(whole, room - budget.cost(QString()))).toString();
    const QStringView text = whole.sliced(line.head);
    return head.toString() + text.sliced(latestPartStart(text, roomForText)).toString();
}

// What a walk does with its last line where that line alone is longer than the whole budget: passes it over like
// any other, or cuts it to its latest part that fits, so that the meeting's latest words are always sent.
enum class LongLatestLine { passedOver, cut };

// What a walk kept of its lines, in their order.
struct Walked {
    QList<ExcerptLine> kept;
    // It ended before its last line: the budget filled with fewer than excerptLinesBeforeDropping lines.
    bool stoppedEarly = false;
    // Its last line was passed over, as longer than the whole budget.
    bool passedOverLatest = false;
};

// `lines` walked against `budget`. Only the last line is ever cut; an earlier line longer than the whole budget is
// passed over alone, and the lines before it stay.
Walked walk(const QList<ExcerptLine>& lines, const ExcerptBudget& budget, WalkStart start,
            LongLatestLine longLatest = LongLatestLine::passedOver)
{
    Walked walked;
    std::deque<std::pair<ExcerptLine, qsizetype>> taken;  // each line with its cost
    qsizetype total = 0;
    bool dropping = start == WalkStart::dropping;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool latest = i + 1 == lines.size();
        ExcerptLine line = lines[i];
        qsizetype cost = budget.cost(line.line);
        if (latest && longLatest == LongLatestLine::cut && cost > budget.limit()) {
            line = ExcerptLine{latestPartThatFits(line, budget, budget.limit()), 0};
            cost = budget.cost(line.line);
        }
        if (total + cost > budget.limit()) {
            // Once lines are being dropped the walk goes on to the meeting's end, however few are left.
            if (!dropping && qsizetype(taken.size()) < excerptLinesBeforeDropping) {
                walked.stoppedEarly = true;
                break;
            }
            dropping = true;
            if (budget.dropsUntilItFits()) {
                // A line longer than the whole budget would push out every other one and still not fit.
                if (cost > budget.limit()) {
                    walked.passedOverLatest = latest;
                    continue;
                }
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
    for (const auto& [line, cost] : taken)
        walked.kept << line;
    return walked;
}

QString joined(const QList<ExcerptLine>& lines)
{
    QStringList texts;
    for (const ExcerptLine& line : lines)
        texts << line.line;
    return texts.join(QLatin1Char('\n'));
}

// The estimated tokens of a review request's instructions for `told`.
int instructionTokens(const MeetingCoachContext& told, const TalkSplit& split)
{
    return MeetingCoachChatCompletion::estimatedTokens(
        MeetingCoachOnDeviceGenerator::instructions(told, split.you, split.them));
}

// Whether the review's request with these excerpts, and its longest answer, fit the context a model server is
// given for it, by the same estimate the request's deadlines are set by.
bool requestFits(const QString& excerpts, const MeetingCoachContext& told, const TalkSplit& split)
{
    const int requestTokens =
        instructionTokens(told, split)
        + MeetingCoachChatCompletion::estimatedTokens(MeetingCoachOnDeviceGenerator::prompt(excerpts));
    return requestTokens + MeetingCoachChatCompletion::maxAnswerTokens
           <= MeetingCoachChatCompletion::reviewContextTokens;
}

// What the instructions for `told` and the longest answer leave of the context for the excerpts, in tenths of a
// token, and never more than the token-weighed budget; negative when they leave nothing.
qsizetype excerptRoom(const MeetingCoachContext& told, const TalkSplit& split)
{
    const qsizetype promptTenths =
        qsizetype(MeetingCoachChatCompletion::reviewContextTokens - MeetingCoachChatCompletion::maxAnswerTokens
                  - instructionTokens(told, split))
        * MeetingCoachChatCompletion::tenthsPerToken;
    // The walk counts a line feed after every line, the last one too, which the excerpts do not end with.
    const qsizetype room = promptTenths
                           - MeetingCoachChatCompletion::estimatedTokenTenths(MeetingCoachOnDeviceGenerator::prompt({}))
                           + MeetingCoachChatCompletion::estimatedTokenTenths(U'\n');
    return std::min(room, ExcerptBudget::byTokens().limit());
}

// The room a latest line longer than the whole budget is cut to at the least, where a long guest list leaves less:
// the guests named beyond it go, and no more of them, since that line is cut however many are named.
constexpr qsizetype roomForALongLatestLine = 1200 * MeetingCoachChatCompletion::tenthsPerToken;

// The latest of `lines` that the room `told`'s instructions and the answer leave holds, weighed by tokens, the
// earliest dropped first; the latest line always among them, cut to its end where it is longer than the room. Where
// the room is too small even for that line, `told` names fewer guests, the latest named first to go; the main
// counterpart stays.
QString latestLinesWithinRoom(const QList<ExcerptLine>& lines, MeetingCoachContext& told, const TalkSplit& split)
{
    const ExcerptBudget wholeBudget = ExcerptBudget::byTokens();
    // Where the lines the whole budget holds fit beside the instructions as they are, they are sent: against a
    // smaller room a walk passes over more long lines and could take earlier lines past them.
    const Walked withinBudget = walk(lines, wholeBudget, WalkStart::dropping);
    const QString excerpts = joined(withinBudget.kept);
    if (!withinBudget.passedOverLatest && requestFits(excerpts, told, split))
        return excerpts;
    const qsizetype latestCost = wholeBudget.cost(lines.constLast().line);
    const qsizetype roomWanted = latestCost > wholeBudget.limit() ? roomForALongLatestLine : latestCost;
    qsizetype room = excerptRoom(told, split);
    while (room < roomWanted && told.counterpartNames.size() > 1) {
        told.counterpartNames.removeLast();
        room = excerptRoom(told, split);
    }
    return joined(walk(lines, ExcerptBudget::byTokens(std::max<qsizetype>(0, room)), WalkStart::dropping,
                       LongLatestLine::cut)
                      .kept);
}

// The meeting's last raw lines, which stand in when no line qualifies.
QList<ExcerptLine> lastRawLines(const QList<MeetingCoachEntry>& segments, const MeetingCoachContext& context)
{
    QList<ExcerptLine> lines;
    for (qsizetype i = std::max<qsizetype>(0, segments.size() - excerptFallbackLines); i < segments.size(); ++i) {
        const QString line = excerptLine(segments[i], segments[i].text, context);
        lines << ExcerptLine{line, line.size() - segments[i].text.size()};
    }
    return lines;
}

}  // namespace

std::optional<ReviewRequest> reviewRequest(const QList<MeetingCoachEntry>& segments,
                                           const MeetingCoachContext& context, std::stop_token stop)
{
    // The project score counts English keywords: in a meeting spoken in another language the few lines it marks
    // (a product name, an English loanword) are no better than the rest, and narrowing to them would leave out the
    // meeting's own decisions. There every candidate is kept.
    QList<ExcerptLine> candidates;
    QList<ExcerptLine> projectLines;
    for (const MeetingCoachEntry& segment : segments) {
        if (stop.stop_requested())
            return std::nullopt;
        const QString text = segment.text.trimmed();
        if (blankWords(text).size() < fewestExcerptWords || isSmallTalk(text) || isNoise(text))
            continue;
        const int score = projectScore(text, context);
        if (score < 0)
            continue;
        const QString line = excerptLine(segment, text, context);
        candidates << ExcerptLine{line, line.size() - text.size()};
        if (score >= projectContentScore)
            projectLines << candidates.constLast();
    }
    const QList<ExcerptLine>& chosen =
        !projectLines.isEmpty() && context.isEnglishMeeting() ? projectLines : candidates;

    const Walked first = walk(chosen, ExcerptBudget::forMeeting(context), WalkStart::filling);
    QList<ExcerptLine> lines = first.kept.isEmpty() ? lastRawLines(segments, context) : first.kept;
    if (stop.stop_requested())
        return std::nullopt;
    ReviewRequest request{joined(lines), context, talkSplit(segments)};
    // Counted in characters, the lines of a meeting whose text is in another script than its language's (Chinese
    // recognised as English, an older meeting in a language Settings do not offer, which reads as English) can
    // come to several times the context; so can the last raw lines used when nothing qualified, and so can any
    // meeting's beside the instructions of a long guest list. Such excerpts keep the latest of their lines that
    // the room the instructions and the answer leave holds, weighed by tokens. So does a meeting whose latest line
    // the walk passed over as longer than its whole budget, so that its latest words are sent. A walk that stopped
    // early, its budget filled by a few long lines, kept none of the meeting's later lines, however well its request
    // fits: they are all walked again, so that the latest are sent. One that stopped at its very first line took
    // none, and the meeting's last raw lines stand in for them as they are, blanks and all.
    const bool walkAgain = first.stoppedEarly && !first.kept.isEmpty();
    if (lines.isEmpty()
        || (!walkAgain && !first.passedOverLatest && requestFits(request.excerpts, request.told, request.split)))
        return request;
    if (walkAgain)
        lines = chosen;
    else if (first.passedOverLatest)
        lines << chosen.constLast();
    request.excerpts = latestLinesWithinRoom(lines, request.told, request.split);
    return request;
}

QString transcriptExcerpts(const QList<MeetingCoachEntry>& segments, const MeetingCoachContext& context)
{
    return reviewRequest(segments, context)->excerpts;
}

}  // namespace vesk::MeetingCoach
