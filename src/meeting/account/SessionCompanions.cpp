#include "meeting/account/SessionCompanions.h"

namespace vesk {

namespace {

class NoMeetingReminders final : public MeetingRemindersLink {
public:
    QCoro::Task<> scheduleMeetingReminders(QList<VeskCalendarEvent>) override { co_return; }
    void notifyImminentMeeting(const VeskCalendarEvent&, const QDateTime&) override {}
};

class NoMeetingPreparation final : public MeetingPreparationLink {
public:
    void prepForEvent(const VeskCalendarEvent&) override {}
    std::optional<MeetingPrep> findPrep(const QString&) override { return std::nullopt; }
    void saveMeetingPrep(const MeetingPrep&) override {}
    void deleteMeetingPrep(const QString&) override {}
};

class NoMeetingCoach final : public MeetingCoachLink {
public:
    QCoro::Task<std::optional<MeetingCoachRecap>> generateRecap(QList<MeetingCoachEntry>, MeetingCoachContext,
                                                                CancellationToken, ModelAsked) override
    {
        co_return std::nullopt;
    }
    std::optional<QString> counterpartName(const QString&) override { return std::nullopt; }
};

class NoSessionWindows final : public SessionWindows {
public:
    void activateApplication() override {}
    void showMainWindow() override {}
};

}  // namespace

MeetingRemindersLink& MeetingRemindersLink::none()
{
    static NoMeetingReminders instance;
    return instance;
}

MeetingPreparationLink& MeetingPreparationLink::none()
{
    static NoMeetingPreparation instance;
    return instance;
}

MeetingCoachLink& MeetingCoachLink::none()
{
    static NoMeetingCoach instance;
    return instance;
}

SessionWindows& SessionWindows::none()
{
    static NoSessionWindows instance;
    return instance;
}

}  // namespace vesk
