#include "RecordingCompanions.h"

namespace vesk::test {

SessionCompanions RecordingCompanions::links()
{
    SessionCompanions companions;
    companions.reminders = this;
    companions.preparation = this;
    companions.coach = this;
    companions.windows = this;
    return companions;
}

QCoro::Task<> RecordingCompanions::scheduleMeetingReminders(QList<VeskCalendarEvent> events)
{
    scheduledReminders.append(std::move(events));
    co_return;
}

QCoro::Task<std::optional<MeetingCoachRecap>> RecordingCompanions::generateRecap(QList<MeetingCoachEntry> entries,
                                                                                 MeetingCoachContext context,
                                                                                 CancellationToken cancel, ModelAsked)
{
    if (!writesReviews)
        co_return std::nullopt;
    reviewedEntries.append(entries);
    reviewedLanguages.append(context.language);
    if (reviewTakes) {
        QCoro::Task<bool> writing = Clock::shared().sleepFor(*reviewTakes, cancel);
        if (!co_await writing)
            co_return std::nullopt;
    }
    MeetingCoachRecap review;
    review.summary = QStringLiteral("review of %1 lines #%2").arg(entries.size()).arg(reviewedEntries.size());
    co_return review;
}

std::optional<QString> RecordingCompanions::counterpartName(const QString& meetingTitle)
{
    const auto it = counterparts.constFind(meetingTitle);
    return it == counterparts.cend() ? std::nullopt : std::optional(*it);
}

}  // namespace vesk::test
