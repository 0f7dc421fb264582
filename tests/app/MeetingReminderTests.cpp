// The meeting reminders as the running program has them: scheduled in this process, shown through the
// application delegate on a notification server stand-in over the test program's private bus, with the fake
// clock and a user's clock that follows it (or jumps, as a suspend does), and the toast offscreen.
#include "AppShellBus.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "FakeNotificationServer.h"
#include "NotificationServerRig.h"
#include "TestHome.h"
#include "app/ApplicationDelegateHost.h"
#include "app/wiring/MeetingReminderWiring.h"
#include "app/desktop/NotificationServerPermission.h"
#include "app/front/VeskAssistantAppDelegate.h"
#include "app/front/WindowOpener.h"
#include "companion/reminders/RecordedMeeting.h"
#include "companion/MeetingPrepReadinessSource.h"
#include "companion/reminders/NotifiedMeetings.h"
#include "companion/views/ToastNotificationController.h"
#include "companion/views/ToastNotificationView.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "core/AppNotificationCenter.h"
#include "core/Wakeup.h"
#include "core/WallClock.h"
#include "platform/SystemWakeMonitor.h"
#include "platform/linux/FreedesktopNotificationService.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QDateTime startOfTest = QDateTime::fromString("2026-12-12T09:00:00Z", Qt::ISODate);

// The user's clock: it moves with the fake clock, and jumps on its own when the computer sleeps.
class FollowingWallClock final : public WallClock {
public:
    explicit FollowingWallClock(const test::FakeClock& clock) : m_clock(clock) {}
    QDateTime now() const override { return startOfTest.addMSecs(m_clock.now().count() + m_jumped); }
    void jump(std::chrono::seconds by) { m_jumped += by.count() * 1000; }

private:
    const test::FakeClock& m_clock;
    qint64 m_jumped = 0;
};

class ScriptedWake final : public SystemWakeMonitor {
public:
    void wake() { emit didWake(); }
};

class ScriptedReadiness final : public MeetingPrepReadinessSource {
public:
    std::optional<int> readiness(const QString& eventKey) const override
    {
        const auto found = sheets.constFind(eventKey);
        return found == sheets.constEnd() ? std::nullopt : std::optional<int>(*found);
    }
    QHash<QString, int> sheets;
};

// A meeting handed over as about to begin, and the title of the toast it gets ("" for none).
struct ImminentRow {
    const char* what;
    VeskCalendarEvent event;
    QString toast;
};

// The meeting the program records, as the test sets it.
class ScriptedRecording final : public RecordedMeeting {
public:
    std::optional<QString> eventKey() const override { return key; }
    std::optional<QString> key;
};

// Answers each permission check only when the test opens its gate, in whatever order the test chooses.
class GatedPermission final : public ReminderNotificationPermission {
public:
    QCoro::Task<bool> requestAuthorization() override { co_return true; }
    QCoro::Task<bool> isAuthorized() override
    {
        auto gate = std::make_shared<Wakeup>();
        gates << gate;
        co_await qCoro(gate.get(), &Wakeup::fired);
        co_return true;
    }
    QList<std::shared_ptr<Wakeup>> gates;
};

QString at(qint64 seconds)
{
    return startOfTest.addSecs(seconds).toString(Qt::ISODate);
}

VeskCalendarEvent event(const QString& title, qint64 startSeconds, std::optional<QString> url = std::nullopt)
{
    return {title, at(startSeconds), at(startSeconds + 1800), {}, std::move(url)};
}

QString identifier(const VeskCalendarEvent& e)
{
    return "meeting-reminder-scheduled-" + e.start;
}

QStringList identifiers(const MeetingReminders& reminders)
{
    QStringList ids;
    for (const PendingReminder& p : reminders.pendingRequests().pending())
        ids << p.identifier;
    return ids;
}

class MeetingReminderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<test::NotificationServerRig>(QStringLiteral("reminder"));
        ASSERT_FALSE(rig->failure().has_value()) << rig->failure().value_or(QString()).toStdString();
        server = &rig->server();
        notifications = &rig->notifications();
        host = std::make_unique<ApplicationDelegateHost>(toast, [] {});
        delegate = std::make_unique<VeskAssistantAppDelegate>(*notifications, windows, *host);
        delegate->applicationDidFinishLaunching();
        permission = std::make_unique<NotificationServerPermission>(*notifications);
        presenter = std::make_unique<DelegateReminderPresenter>(*delegate);
        reminders = makeReminders(*permission);
    }

    void TearDown() override
    {
        reminders.reset();
        presenter.reset();
        delegate.reset();
        host.reset();
        rig.reset();
    }

    std::unique_ptr<MeetingReminders> makeReminders(ReminderNotificationPermission& answering)
    {
        return std::make_unique<MeetingReminders>(
            MeetingReminders::Services{answering, names, *presenter, toast, readiness, wallClock, wake, recording});
    }

    void schedule(const QList<VeskCalendarEvent>& events)
    {
        test::runTask(reminders->scheduleMeetingReminders(events));
        test::settle();
    }

    // The toast's title, or "" when none is on screen.
    QString toastTitle() const { return toast.isShown() ? toast.view()->titleLabel()->text() : QString(); }
    // The toast's title once the meeting is handed over as about to begin, with no toast on screen before.
    QString imminentToast(const VeskCalendarEvent& meeting)
    {
        toast.dismiss();
        reminders->notifyImminentMeeting(meeting, wallClock.now());
        test::settle();
        return toastTitle();
    }

    // The user's clock and the fake clock move together.
    void pass(std::chrono::seconds by)
    {
        clock.advance(by);
        test::settle();
    }

    test::TestHome home;
    test::FakeClock clock;
    FollowingWallClock wallClock{clock};
    ScriptedWake wake;
    ScriptedReadiness readiness;
    ScriptedRecording recording;
    CalendarMeetingNames names;
    ToastNotificationController toast;
    std::unique_ptr<test::NotificationServerRig> rig;
    test::FakeNotificationServer* server = nullptr;
    FreedesktopNotificationService* notifications = nullptr;
    WindowOpener windows;
    std::unique_ptr<ApplicationDelegateHost> host;
    std::unique_ptr<VeskAssistantAppDelegate> delegate;
    std::unique_ptr<NotificationServerPermission> permission;
    std::unique_ptr<DelegateReminderPresenter> presenter;
    std::unique_ptr<MeetingReminders> reminders;
};

}  // namespace

TEST_F(MeetingReminderTest, OneRequestPerMeetingMoreThanAMinuteAheadAndTheToastForThoseNearer)
{
    struct Row {
        const char* what;
        qint64 startSeconds;
        bool request;
        QString toast;
        ReminderTrigger::Kind kind;
        qint64 interval;
    };
    const Row rows[] = {
        {"a minute ago", -60, false, "", {}, 0},
        {"now", 0, false, "", {}, 0},
        {"in 30 s", 30, false, "Meeting in 1 min", {}, 0},
        {"in exactly a minute", 60, false, "Meeting in 1 min", {}, 0},
        {"in 2 h", 7200, true, "", ReminderTrigger::Kind::timeInterval, 7140},
        {"interval a second short of a week", 604'859, true, "", ReminderTrigger::Kind::timeInterval, 604'799},
        {"interval of a week", 604'860, true, "", ReminderTrigger::Kind::calendar, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        toast.dismiss();
        const VeskCalendarEvent e = event(QString("Meeting at %1").arg(row.startSeconds), row.startSeconds);
        schedule({e});
        EXPECT_EQ(toastTitle(), row.toast);
        const std::optional<PendingReminder> pending = reminders->pendingRequests().find(identifier(e));
        ASSERT_EQ(pending.has_value(), row.request);
        EXPECT_EQ(reminders->pendingRequests().pending().size(), row.request ? 1 : 0);
        if (!pending)
            continue;
        EXPECT_EQ(pending->trigger.kind, row.kind);
        if (row.kind == ReminderTrigger::Kind::timeInterval)
            EXPECT_EQ(pending->trigger.intervalSeconds, row.interval);
        else
            EXPECT_EQ(pending->trigger.fireTime(), startOfTest.addSecs(row.startSeconds - 60));
        EXPECT_EQ(pending->request.title, "Meeting in 1 min");
        EXPECT_EQ(pending->request.category, "MEETING_REMINDER");
        EXPECT_TRUE(pending->request.playSound);
        EXPECT_EQ(pending->request.body, e.title + " \u00B7 No prep yet");
        const QVariantMap expected{{"meetingTitle", e.title}, {"meetingStart", e.start},
                                   {"eventKey", e.start + "|" + e.title}};
        EXPECT_TRUE(pending->request.userInfo == expected);
    }
}

TEST_F(MeetingReminderTest, ADueReminderReachesTheDesktopWithItsButtonsAndEachAnswerReachesTheSession)
{
    QStringList answers;
    const QObject receiver;
    AppNotificationCenter& center = AppNotificationCenter::shared();
    QObject::connect(&center, &AppNotificationCenter::veskStartRecordingFromNotification, &receiver,
                     [&](const std::optional<QVariantMap>& info) { answers << "start " + info->value("eventKey").toString(); });
    QObject::connect(&center, &AppNotificationCenter::veskOpenMeetingPrep, &receiver,
                     [&](const std::optional<QVariantMap>& info) { answers << "prep " + info->value("eventKey").toString(); });
    readiness.sheets.insert(at(600) + "|Planning", 1);
    schedule({event("Planning", 600, " https://zoom.us/j/123 "), event("Retro", 7200)});

    pass(539s);
    EXPECT_TRUE(server->received().isEmpty()) << "shown before its minute";
    pass(1s);
    ASSERT_TRUE(test::waitUntil([&] { return server->received().size() == 1; }, 20s)) << "the reminder never came";
    const test::ReceivedNotification shown = server->received().constFirst();
    EXPECT_EQ(shown.summary, "Meeting in 1 min");
    EXPECT_EQ(shown.body, "Planning \u2014 Join Zoom \u00B7 Prep in progress");
    EXPECT_EQ(shown.actions, (QStringList{"default", "Meeting in 1 min", "START_RECORDING", "Start Recording",
                                          "OPEN_PREP", "Open Prep"}));
    EXPECT_EQ(identifiers(*reminders), QStringList{identifier(event("Retro", 7200))});

    // A forged answer from another connection counts for nothing; the real ones reach the session.
    const QString forgerName = "reminder-forger";
    {
        QDBusConnection forger = QDBusConnection::connectToBus(test::appShellBus().address(), forgerName);
        test::sendForgedNotificationSignal(forger, "ActionInvoked", {shown.id, QString("START_RECORDING")});
    }
    QDBusConnection::disconnectFromBus(forgerName);
    server->invokeAction(shown.id, "OPEN_PREP");
    ASSERT_TRUE(test::waitUntil([&] { return !answers.isEmpty(); }, 20s));
    EXPECT_EQ(answers, QStringList{"prep " + at(600) + "|Planning"});
    EXPECT_EQ(notifications->pendingCount(), 0) << "one answer per notification";
}

TEST_F(MeetingReminderTest, AReminderThatFellDueInSleepIsShownOnWakingWhileItsMeetingIsAhead)
{
    schedule({event("Standup", 7200), event("Review", 14'400)});
    // The computer sleeps past the first reminder's minute but not past its start; no timer ran meanwhile.
    wallClock.jump(7170s);
    test::settle();
    EXPECT_TRUE(server->received().isEmpty());
    wake.wake();
    ASSERT_TRUE(test::waitUntil([&] { return server->received().size() == 1; }, 20s)) << "not shown on waking";
    EXPECT_EQ(server->received().constFirst().body, "Standup \u00B7 No prep yet");

    // Asleep past the second meeting's start: its reminder is stale and is dropped.
    wallClock.jump(7300s);
    wake.wake();
    test::settle();
    pass(60s);
    EXPECT_EQ(server->received().size(), 1);
    EXPECT_TRUE(reminders->pendingRequests().pending().isEmpty());
}

TEST_F(MeetingReminderTest, EachCalendarChangeReplacesThePlanAndOneStartKeepsOneRequest)
{
    const VeskCalendarEvent a = event("Alpha", 3600);
    const VeskCalendarEvent b = event("Beta", 7200);
    schedule({a, b});
    EXPECT_EQ(identifiers(*reminders), (QStringList{identifier(a), identifier(b)}));

    // Alpha moved, Beta cancelled, Gamma added.
    const VeskCalendarEvent movedA = event("Alpha", 5400);
    const VeskCalendarEvent c = event("Gamma", 9000);
    schedule({movedA, c});
    EXPECT_EQ(identifiers(*reminders), (QStringList{identifier(movedA), identifier(c)}));

    // Two events with one start: one request, the later event's.
    schedule({event("First", 3600), event("Second", 3600)});
    EXPECT_EQ(identifiers(*reminders), QStringList{identifier(a)});
    EXPECT_EQ(reminders->pendingRequests().find(identifier(a))->request.userInfo.value("meetingTitle"), "Second");

    schedule({});
    EXPECT_TRUE(reminders->pendingRequests().pending().isEmpty());
    pass(3600s);
    EXPECT_TRUE(server->received().isEmpty());
}

TEST_F(MeetingReminderTest, SwitchedOffTheRemindersRemoveTheirRequestsAndAnnounceNothing)
{
    schedule({event("Alpha", 3600)});
    ASSERT_EQ(reminders->pendingRequests().pending().size(), 1);
    SettingsStore::setValue(SettingsKeys::meetingRemindersEnabled, false);
    schedule({event("Beta", 7200), event("Soon", 30)});
    EXPECT_TRUE(reminders->pendingRequests().pending().isEmpty());
    reminders->notifyImminentMeeting(event("Soon", 30), wallClock.now());
    test::settle();
    EXPECT_FALSE(toast.isShown());
    pass(3600s);
    EXPECT_TRUE(server->received().isEmpty());
}

// A run that is overtaken while it waits for the permission leaves the plan to the newer one.
TEST_F(MeetingReminderTest, AnOlderSchedulingRunDoesNotPutBackWhatANewerOneRemoved)
{
    GatedPermission gated;
    reminders = makeReminders(gated);
    QCoro::Task<> older = reminders->scheduleMeetingReminders({event("Cancelled", 3600)});
    QCoro::Task<> newer = reminders->scheduleMeetingReminders({event("Kept", 7200)});
    ASSERT_EQ(gated.gates.size(), 2);
    gated.gates[1]->fire();
    ASSERT_TRUE(test::waitUntil([&] { return newer.isReady(); }, 20s));
    gated.gates[0]->fire();
    ASSERT_TRUE(test::waitUntil([&] { return older.isReady(); }, 20s));
    EXPECT_EQ(identifiers(*reminders), QStringList{identifier(event("Kept", 7200))});
}

TEST_F(MeetingReminderTest, TheImminentToastOncePerMeetingWithinNinetySeconds)
{
    const ImminentRow rows[] = {
        {"75 s ahead", event("Design", 75), "Meeting in 2 min"},
        {"60 s ahead", event("Sync", 60), "Meeting in 1 min"},
        {"91 s ahead", event("Later", 91), ""},
        {"already started", event("Started", -1), ""},
        {"an end that does not parse", {"Broken end", at(45), "soon", {}, std::nullopt}, ""},
        {"a date without a time", {"All day", "2026-12-12", "2026-12-13", {}, std::nullopt}, ""},
    };
    for (const ImminentRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(imminentToast(row.event), row.toast);
        if (row.toast.isEmpty())
            continue;
        EXPECT_TRUE(NotifiedMeetings::contains(row.event.start + "|" + row.event.title));
        EXPECT_EQ(imminentToast(row.event), "") << "announced twice";
    }
    // An unreadable end still gets its reminder.
    const VeskCalendarEvent broken{"Broken end", at(600), "soon", {}, std::nullopt};
    schedule({broken});
    EXPECT_TRUE(reminders->pendingRequests().find(identifier(broken)).has_value());
    // A start without a time of day (an all-day event) has no minute before it to remind at: it would otherwise
    // remind at 23:59 the evening before.
    const VeskCalendarEvent allDay{"All day", startOfTest.addDays(2).date().toString(Qt::ISODate),
                                   startOfTest.addDays(3).date().toString(Qt::ISODate), {}, std::nullopt};
    schedule({allDay});
    EXPECT_TRUE(reminders->pendingRequests().pending().isEmpty());
}

TEST_F(MeetingReminderTest, ABlankTitleAndBlankLinkInTheToastAndItsButtons)
{
    QList<QVariantMap> starts;
    const QObject receiver;
    QObject::connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskStartRecordingFromNotification,
                     &receiver, [&](const std::optional<QVariantMap>& info) { starts << info.value_or(QVariantMap()); });
    const VeskCalendarEvent blank{"   ", at(45), at(1800), {}, QString("   ")};
    reminders->notifyImminentMeeting(blank, wallClock.now());
    test::settle();
    ASSERT_TRUE(toast.isShown());
    EXPECT_EQ(toast.view()->bodyLabel()->text(), "Upcoming meeting \u00B7 No prep yet");
    EXPECT_TRUE(NotifiedMeetings::contains(at(45) + "|   ")) << "the notice key keeps the title as received";
    toast.view()->primaryButton()->click();
    ASSERT_EQ(starts.size(), 1);
    const QVariantMap expected{{"meetingTitle", "Upcoming meeting"}, {"meetingStart", at(45)},
                               {"eventKey", at(45) + "|Upcoming meeting"}};
    EXPECT_TRUE(starts.constFirst() == expected);

    const VeskCalendarEvent linked{"Linked", at(600), at(1800), {}, QString(" https://meet.google.com/x ")};
    const VeskCalendarEvent unlinked{"Unlinked", at(700), at(1800), {}, QString("  ")};
    schedule({linked, unlinked});
    EXPECT_EQ(reminders->pendingRequests().find(identifier(linked))->request.userInfo.value("meeting_url"),
              "https://meet.google.com/x");
    EXPECT_FALSE(reminders->pendingRequests().find(identifier(unlinked))->request.userInfo.contains("meeting_url"));
    EXPECT_EQ(reminders->pendingRequests().find(identifier(unlinked))->request.body, "Unlinked \u00B7 No prep yet");
}

TEST_F(MeetingReminderTest, TheNotifiedListKeepsTheNewestHundredWithTheKeyJustAdded)
{
    QStringList keys;
    for (int i = 0; i < 200; ++i)
        keys << QString("old-%1|Meeting").arg(i);
    SettingsStore::setValue(SettingsKeys::meetingRemindersNotified, keys);
    const VeskCalendarEvent soon = event("Soon", 45);
    reminders->notifyImminentMeeting(soon, wallClock.now());
    test::settle();
    const QStringList kept = NotifiedMeetings::keys();
    ASSERT_EQ(kept.size(), 100);
    EXPECT_EQ(kept.constLast(), soon.start + "|Soon");
    EXPECT_EQ(kept.constFirst(), "old-101|Meeting");
    // Thirty seconds later the same meeting is not announced again.
    toast.dismiss();
    pass(30s);
    reminders->notifyImminentMeeting(soon, wallClock.now());
    test::settle();
    EXPECT_FALSE(toast.isShown());
}

// No reminder offers to record the meeting being recorded: neither the toast of a meeting about to begin nor the
// reminder due a minute before it, on the desktop or as the toast; another meeting's reminders still show.
TEST_F(MeetingReminderTest, NoReminderOfTheMeetingBeingRecorded)
{
    const VeskCalendarEvent recorded = event("Budget review", 600);
    const VeskCalendarEvent other = event("Retro", 660);
    recording.key = recorded.start + "|Budget review";

    // A minute before each, the reminder falls due: only the other meeting's reaches the desktop.
    schedule({recorded, other});
    pass(540s);
    pass(60s);
    ASSERT_TRUE(test::waitUntil([&] { return server->received().size() == 1; }, 20s)) << "no reminder came";
    test::settle();
    ASSERT_EQ(server->received().size(), 1);
    EXPECT_EQ(server->received().constFirst().body, "Retro \u00B7 No prep yet");
    EXPECT_FALSE(toast.isShown());

    // Within its last 90 s, the toast: none for the meeting recorded, the other's for the other one.
    const ImminentRow rows[] = {
        {"the meeting recorded", event("Budget review", 675), ""},
        {"another meeting", event("Standup", 675), "Meeting in 2 min"},
    };
    recording.key = at(675) + "|Budget review";
    for (const ImminentRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(imminentToast(row.event), row.toast);
    }

    // A toast already on its way when the recording begins is not shown either.
    toast.dismiss();
    recording.key.reset();
    reminders->notifyImminentMeeting(event("Planning", 675), wallClock.now());
    recording.key = at(675) + "|Planning";
    test::settle();
    EXPECT_FALSE(toast.isShown());
}
