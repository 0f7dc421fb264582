#include "companion/MeetingCoachAcceptance.h"

#include "companion/MeetingCoachClassifiers.h"

#include <algorithm>

namespace vesk::MeetingCoach {

namespace {

// A transcript line of this length or more found in the summary is a copy; the first characters are compared.
constexpr qsizetype shortestCopiedLine = 40;
constexpr qsizetype comparedCopyLength = 60;
// A junk takeaway is tolerated only among this many.
constexpr qsizetype takeawaysToleratingJunk = 4;
constexpr int projectLinesOfAProjectMeeting = 4;
constexpr int keywordsOfAnOnTopicReview = 2;

const QString themOwner = QStringLiteral("them");
const char* const driftPhrases[] = {"casey and them", "collaborate with them"};

bool isThemOwner(const QString& owner)
{
    return owner.toLower() == themOwner;
}

QString reviewText(const MeetingCoachRecap& recap)
{
    QStringList parts{recap.summary};
    parts += recap.keyTakeaways;
    for (const MeetingCoachNextStep& step : recap.nextSteps)
        parts << step.task;
    return parts.join(QLatin1Char(' ')).toLower();
}

// A text a model left blank or filled with punctuation alone.
bool saysNothing(const QString& text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A review with nothing in it once its contentless parts are gone: a summary that says nothing and neither a
// takeaway nor a step. The noise rules below skip texts this short, so it needs its own.
bool isBlankReview(const MeetingCoachRecap& recap)
{
    return saysNothing(recap.summary) && recap.keyTakeaways.isEmpty() && recap.nextSteps.isEmpty();
}

}  // namespace

MeetingCoachRecap withoutContentlessParts(const MeetingCoachRecap& recap)
{
    MeetingCoachRecap kept = recap;
    kept.keyTakeaways.removeIf(saysNothing);
    kept.nextSteps.removeIf([](const MeetingCoachNextStep& step) { return saysNothing(step.task); });
    return kept;
}

bool recapLooksNoisy(const MeetingCoachRecap& recap, const QList<MeetingCoachEntry>& segments)
{
    QStringList texts{recap.summary};
    texts += recap.keyTakeaways;
    for (const MeetingCoachNextStep& step : recap.nextSteps)
        texts << step.task;
    const auto chatty = std::count_if(texts.cbegin(), texts.cend(),
                                      [](const QString& text) { return isSmallTalk(text) || isGreeting(text); });
    if (chatty > 1)
        return true;
    if (isGreeting(recap.summary) || isJunk(recap.summary))
        return true;
    const auto junkTakeaways = std::count_if(recap.keyTakeaways.cbegin(), recap.keyTakeaways.cend(), isJunk);
    if (junkTakeaways > 1 || (junkTakeaways == 1 && recap.keyTakeaways.size() < takeawaysToleratingJunk))
        return true;
    const auto badSteps = std::count_if(recap.nextSteps.cbegin(), recap.nextSteps.cend(), [](const auto& step) {
        return isJunk(step.task) || isThemOwner(step.owner);
    });
    if (badSteps > 1)
        return true;
    const QString summary = recap.summary.toLower();
    return std::any_of(segments.cbegin(), segments.cend(), [&](const MeetingCoachEntry& segment) {
        const QString line = segment.text.toLower();
        return line.size() >= shortestCopiedLine && summary.contains(line.left(comparedCopyLength));
    });
}

bool shouldRejectOnDeviceRecap(const MeetingCoachRecap& written, const QList<MeetingCoachEntry>& segments,
                               const MeetingCoachContext& context, std::stop_token stop)
{
    const MeetingCoachRecap recap = withoutContentlessParts(written);
    if (isBlankReview(recap) || recapLooksNoisy(recap, segments))
        return true;

    const QString review = reviewText(recap);
    const auto projectLines = std::count_if(segments.cbegin(), segments.cend(), [&](const MeetingCoachEntry& segment) {
        return !stop.stop_requested() && projectScore(segment.text, context) >= projectContentScore;
    });
    if (stop.stop_requested())
        return true;
    const bool drifts = isOffTopic(review) || std::any_of(std::begin(driftPhrases), std::end(driftPhrases),
                                                         [&](const char* p) { return review.contains(QLatin1String(p)); });
    if (projectLines >= projectLinesOfAProjectMeeting && projectKeywordCount(review) < keywordsOfAnOnTopicReview
        && drifts)
        return true;

    for (const MeetingCoachNextStep& step : recap.nextSteps) {
        const QString owner = step.owner.trimmed();
        if (isThemOwner(owner) || !context.knownName(owner))
            return true;
    }

    QStringList transcript;
    for (const MeetingCoachEntry& segment : segments)
        transcript << segment.text;
    const QString said = transcript.join(QLatin1Char(' ')).toLower();
    return std::any_of(std::begin(unsupportedClaims), std::end(unsupportedClaims), [&](const auto& claim) {
        return review.contains(QLatin1String(claim.first)) && !said.contains(QLatin1String(claim.second));
    });
}

}  // namespace vesk::MeetingCoach
