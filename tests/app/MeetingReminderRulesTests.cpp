#include "app/wiring/MeetingReminderWiring.h"
#include "companion/reminders/MeetingReminders.h"
#include "companion/reminders/NotifiedMeetings.h"
#include "companion/reminders/PendingReminderRequests.h"
#include "companion/reminders/ReminderTrigger.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

QStringList numberedKeys(int count)
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << QString("2026-12-%1T10:00:00Z|Meeting %2").arg(i % 28 + 1).arg(i);
    return keys;
}

PendingReminder reminder(const QString& identifier, const QString& title, const QDateTime& fireTime)
{
    PendingReminder r;
    r.identifier = identifier;
    r.request.title = title;
    r.trigger = ReminderTrigger::forFireTime(fireTime.addSecs(-100), fireTime);
    r.meetingStart = fireTime.addSecs(60);
    return r;
}

}  // namespace

TEST(NotifiedMeetings, TheNewestHundredStayInTheirOrderOnceTheListReachesTwoHundredAndOne)
{
    const QStringList full = numberedKeys(200);
    const QStringList trimmed = NotifiedMeetings::withKey(full, "new|key");
    ASSERT_EQ(trimmed.size(), 100);
    EXPECT_EQ(trimmed.constLast(), "new|key") << "the key just added was dropped";
    EXPECT_EQ(trimmed.mid(0, 99), full.mid(101));
    // Below the limit nothing goes; a key held already becomes the newest.
    const QStringList short_ = NotifiedMeetings::withKey(numberedKeys(199), "new|key");
    EXPECT_EQ(short_.size(), 200);
    const QStringList again = NotifiedMeetings::withKey({"a", "b", "c"}, "a");
    EXPECT_EQ(again, (QStringList{"b", "c", "a"}));
}

TEST(ReminderTrigger, AWeekAheadOrMoreFiresAtAMinuteOfTheLocalCalendar)
{
    const QDateTime now = QDateTime::fromString("2026-12-12T09:00:20Z", Qt::ISODate);
    struct Row {
        qint64 seconds;
        ReminderTrigger::Kind kind;
    };
    const Row rows[] = {{1, ReminderTrigger::Kind::timeInterval},
                        {604'799, ReminderTrigger::Kind::timeInterval},
                        {604'800, ReminderTrigger::Kind::calendar},
                        {3'000'000, ReminderTrigger::Kind::calendar}};
    for (const Row& row : rows) {
        const QDateTime fire = now.addSecs(row.seconds);
        const ReminderTrigger trigger = ReminderTrigger::forFireTime(now, fire);
        EXPECT_EQ(trigger.kind, row.kind) << row.seconds;
        if (row.kind == ReminderTrigger::Kind::timeInterval) {
            EXPECT_EQ(trigger.intervalSeconds, row.seconds);
            EXPECT_EQ(trigger.fireTime(), fire);
        } else {
            const QDateTime local = fire.toLocalTime();
            EXPECT_EQ(trigger.date, local.date());
            EXPECT_EQ(trigger.time, QTime(local.time().hour(), local.time().minute())) << "seconds are dropped";
            EXPECT_EQ(trigger.fireTime(), fire.addSecs(-20));
        }
    }
}

TEST(PendingReminderRequests, OneReminderPerIdentifierAndRemovalByPrefix)
{
    PendingReminderRequests table;
    QSignalSpy changes(&table, &PendingReminderRequests::changed);
    const QDateTime at = QDateTime::fromString("2026-12-12T09:59:00Z", Qt::ISODate);
    table.add(reminder("meeting-reminder-scheduled-A", "first", at));
    table.add(reminder("meeting-reminder-scheduled-A", "second", at.addSecs(60)));
    table.add(reminder("other-B", "other", at));
    ASSERT_EQ(table.pending().size(), 2);
    EXPECT_EQ(table.find("meeting-reminder-scheduled-A")->request.title, "second");
    EXPECT_EQ(table.nextFireTime(), at);

    table.removeWithPrefix("meeting-reminder-scheduled-");
    ASSERT_EQ(table.pending().size(), 1);
    EXPECT_EQ(table.pending().constFirst().identifier, "other-B");
    EXPECT_EQ(changes.size(), 4);
    table.removeWithPrefix("meeting-reminder-scheduled-");
    EXPECT_EQ(changes.size(), 4) << "removing nothing is no change";

    table.add(reminder("late", "late", at.addSecs(600)));
    const QList<PendingReminder> due = table.takeDue(at);
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(due.constFirst().identifier, "other-B");
    EXPECT_EQ(table.pending().size(), 1);
}

TEST(MeetingReminders, TheStatusLineNamesTheJoinServiceAndTheSheetsState)
{
    struct Row {
        std::optional<QString> url;
        int readiness;
        QString expected;
    };
    const Row rows[] = {
        {std::nullopt, 0, "Sync \u00B7 No prep yet"},
        {"   ", 1, "Sync \u00B7 Prep in progress"},
        {" https://meet.google.com/abc-defg-hij ", 2, "Sync \u2014 Join Meet \u00B7 Prep ready"},
        {"https://example.com/room", 7, "Sync \u2014 Join meeting \u00B7 Prep ready"},
        {"not a link at all", 0, "Sync \u00B7 No prep yet"},
    };
    const CalendarMeetingNames names;
    for (const Row& row : rows) {
        const VeskCalendarEvent event{"Sync", "2026-12-12T10:00:00Z", "2026-12-12T11:00:00Z", {}, row.url};
        EXPECT_EQ(MeetingReminders::prepStatusLine(names, "Sync", row.readiness, event), row.expected);
    }
}
