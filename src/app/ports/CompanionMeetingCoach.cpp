#include "app/ports/CompanionMeetingCoach.h"

namespace vesk {

QCoro::Task<std::optional<MeetingCoachRecap>> CompanionMeetingCoach::generateRecap(QList<MeetingCoachEntry> entries,
                                                                                   MeetingCoachContext context,
                                                                                   CancellationToken cancel,
                                                                                   ModelAsked modelAsked)
{
    // Named and awaited on its own (the await rule, core/Async.h).
    QCoro::Task<std::optional<MeetingCoachRecap>> review =
        m_coach.generateRecap(std::move(entries), std::move(context), std::move(cancel), std::move(modelAsked));
    std::optional<MeetingCoachRecap> recap = co_await review;
    co_return recap;
}

std::optional<QString> CompanionMeetingCoach::counterpartName(const QString& meetingTitle)
{
    return m_coach.counterpartName(meetingTitle);
}

}  // namespace vesk
