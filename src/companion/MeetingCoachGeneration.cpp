#include "companion/MeetingCoachGeneration.h"

#include "companion/MeetingCoachAcceptance.h"
#include "companion/MeetingCoachExcerpts.h"
#include "companion/MeetingCoachHeuristicRecap.h"
#include "companion/MeetingCoachLabels.h"
#include "companion/MeetingCoachOnDeviceGenerator.h"
#include "companion/MeetingCoachTables.h"
#include "companion/MeetingCoachWords.h"

#include <cmath>

namespace vesk::MeetingCoach {

namespace {

constexpr int wholeShare = 100;
const QString anchoredTip = QStringLiteral(
    "Keep the call anchored on the main topic \u2014 park tangents and confirm owners before you wrap.");
const char* const sideTopicTipWords[] = {"church", "worship", "festival"};
// Ways a model names the recorder as an owner; the last is the given name of the person the coach was first
// written for, which stays only behind the meeting's own known names.
const char* const recorderOwnerWords[] = {"", "me", "you", "i", "morgan"};

}  // namespace

TalkSplit talkSplit(const QList<std::pair<QString, QString>>& labelledTexts)
{
    qint64 recorderWords = 0;
    qint64 otherWords = 0;
    for (const auto& [label, text] : labelledTexts)
        (isRecorderLabel(label) ? recorderWords : otherWords) += blankWords(text).size();
    const qint64 total = recorderWords + otherWords;
    if (total < 1)
        return {};
    const int you = int(std::round(double(recorderWords) / double(total) * wholeShare));
    return {you, std::max(0, wholeShare - you)};
}

TalkSplit talkSplit(const QList<MeetingCoachEntry>& segments)
{
    QList<std::pair<QString, QString>> labelledTexts;
    for (const MeetingCoachEntry& segment : segments)
        labelledTexts.append({segment.speakerLabel, segment.text});
    return talkSplit(labelledTexts);
}

QCoro::Task<MeetingCoachRecap> generateRecap(QList<MeetingCoachEntry> segments, MeetingCoachContext context,
                                             MeetingCoachOnDeviceGenerator& onDevice, CancellationToken cancel,
                                             MeetingCoachOnDeviceGenerator::ModelAsked asked)
{
    const ReviewRequest request = *reviewRequest(segments, context);
    // Built and awaited on its own (the await rule, core/Async.h).
    QCoro::Task<MeetingCoachOnDeviceGenerator::Outcome> asking =
        askModel(request, onDevice, std::move(cancel), std::move(asked));
    const MeetingCoachOnDeviceGenerator::Outcome written = co_await asking;
    co_return *settleRecap(written, segments, context, request.split);
}

QCoro::Task<MeetingCoachOnDeviceGenerator::Outcome> askModel(const ReviewRequest& request,
                                                             MeetingCoachOnDeviceGenerator& onDevice,
                                                             CancellationToken cancel,
                                                             MeetingCoachOnDeviceGenerator::ModelAsked asked)
{
    // The model is told of the guests the request has room for; its review is held to every name of the meeting.
    return onDevice.generate(request.excerpts, request.told, request.split.you, request.split.them, std::move(cancel),
                             std::move(asked));
}

std::optional<MeetingCoachRecap> settleRecap(const MeetingCoachOnDeviceGenerator::Outcome& written,
                                             const QList<MeetingCoachEntry>& segments,
                                             const MeetingCoachContext& context, TalkSplit split,
                                             std::stop_token stop)
{
    MeetingCoachRecap::ModelNotUsed notUsed = written.notUsed;
    if (written.recap) {
        MeetingCoachRecap polished = withoutContentlessParts(polishRecap(*written.recap, context));
        const bool refused = shouldRejectOnDeviceRecap(polished, segments, context, stop);
        if (stop.stop_requested())
            return std::nullopt;
        if (!refused)
            return polished;
        notUsed = MeetingCoachRecap::ModelNotUsed::refusedByCheck;
    }
    MeetingCoachRecap fallback = heuristicRecap(segments, context, split.you, split.them, stop);
    if (stop.stop_requested())
        return std::nullopt;
    fallback = polishRecap(fallback, context);
    fallback.modelNotUsed = notUsed;
    return fallback;
}

MeetingCoachRecap polishRecap(const MeetingCoachRecap& recap, const MeetingCoachContext& context)
{
    MeetingCoachRecap polished = recap;
    polished.summary = relabel(recap.summary, context);
    for (QString& takeaway : polished.keyTakeaways)
        takeaway = relabel(takeaway, context);
    for (MeetingCoachNextStep& step : polished.nextSteps) {
        step.owner = resolveOwner(step.owner, context, step.task);
        step.task = relabel(step.task, context);
    }
    polished.coachingTip = guardCoachingTip(recap.coachingTip, context);
    return polished;
}

QString guardCoachingTip(const QString& tip, const MeetingCoachContext& context)
{
    const QString relabelled = relabel(tip, context);
    if (containsAny(relabelled.toLower(), sideTopicTipWords)
        && !context.meetingTitle.toLower().contains(QLatin1String("church")))
        return anchoredTip;
    return relabelled;
}

QString normaliseOwner(const QString& owner, const MeetingCoachContext& context)
{
    const QString trimmed = owner.trimmed();
    // A participant's own name wins over every guess below, the recorder's given name included.
    if (const std::optional<QString> known = context.knownName(trimmed); known && !trimmed.isEmpty())
        return *known;
    const QString lower = trimmed.toLower();
    if (std::any_of(std::begin(recorderOwnerWords), std::end(recorderOwnerWords),
                    [&](const char* word) { return lower == QLatin1String(word); }))
        return context.youLabel;
    const QString counterpart = context.mainCounterpart();
    if (lower == QLatin1String("them") || lower.startsWith(QLatin1String("them ")))
        return counterpart;
    const QStringList counterpartWords = counterpart.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (counterpart.compare(trimmed, Qt::CaseInsensitive) == 0
        || (!counterpartWords.isEmpty() && counterpartWords.constFirst().compare(trimmed, Qt::CaseInsensitive) == 0))
        return counterpart;
    return trimmed;
}

QString resolveOwner(const QString& owner, const MeetingCoachContext& context, const QString& task)
{
    const QString normalised = normaliseOwner(owner.trimmed(), context);
    if (context.knownName(normalised))
        return normalised;
    if (containsAny(task.toLower(), technicalTaskWords))
        return context.youLabel;
    return context.mainCounterpart();
}

}  // namespace vesk::MeetingCoach
