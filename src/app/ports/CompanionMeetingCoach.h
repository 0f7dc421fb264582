#pragma once

#include "companion/MeetingCoachCompanion.h"
#include "meeting/account/SessionCompanions.h"

namespace vesk {

// The session's coach link served by the meeting coach: every review it writes is handed over, so the session
// has one to show once generation ends, unless the review was cancelled before its request was built.
class CompanionMeetingCoach final : public MeetingCoachLink {
public:
    // The coach is borrowed and must outlive this link.
    explicit CompanionMeetingCoach(MeetingCoachCompanion& coach) : m_coach(coach) {}

    QCoro::Task<std::optional<MeetingCoachRecap>> generateRecap(QList<MeetingCoachEntry> entries,
                                                                MeetingCoachContext context,
                                                                CancellationToken cancel,
                                                                ModelAsked modelAsked) override;
    std::optional<QString> counterpartName(const QString& meetingTitle) override;

private:
    MeetingCoachCompanion& m_coach;
};

}  // namespace vesk
