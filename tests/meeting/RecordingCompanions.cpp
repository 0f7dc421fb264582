#include "RecordingCompanions.h"

namespace vesk::test {

SessionCompanions RecordingCompanions::links()
{
    SessionCompanions companions;
    companions.notes = this;
    companions.activity = this;
    companions.reminders = this;
    companions.preparation = this;
    companions.coach = this;
    companions.windows = this;
    return companions;
}

QCoro::Task<> RecordingCompanions::syncPendingNotes()
{
    m_calls << QStringLiteral("syncPendingNotes");
    co_return;
}

QCoro::Task<> RecordingCompanions::uploadActivity()
{
    m_calls << QStringLiteral("uploadActivity");
    co_return;
}

QCoro::Task<> RecordingCompanions::scheduleMeetingReminders(QList<VeskCalendarEvent> events)
{
    if (scheduleReminders)
        co_await scheduleReminders(std::move(events));
}

QCoro::Task<std::optional<QVariant>> RecordingCompanions::generateRecap(QList<MeetingCoachEntry> entries,
                                                                        MeetingCoachContext context)
{
    if (!recap)
        co_return std::nullopt;
    co_return co_await recap(std::move(entries), std::move(context));
}

std::optional<QString> RecordingCompanions::counterpartName(const QString& meetingTitle)
{
    return counterpart ? counterpart(meetingTitle) : std::nullopt;
}

}  // namespace vesk::test
