#include "AppShellBus.h"
#include "EventLoop.h"
#include "FakeNotificationServer.h"
#include "NotificationServerRig.h"
#include "LogCapture.h"
#include "RecordingDelegateHost.h"
#include "app/front/ApplicationFront.h"
#include "app/front/VeskAssistantAppDelegate.h"
#include "app/front/WindowOpener.h"
#include "platform/MeetingReminderCategory.h"
#include "platform/linux/FreedesktopNotificationService.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

QVariantMap reminderInfo(const QString& eventKey)
{
    return {{"meetingTitle", "Weekly sync"}, {"meetingStart", "2026-12-12T10:00:00Z"}, {"eventKey", eventKey}};
}

NotificationRequest reminder(const QString& eventKey)
{
    NotificationRequest request;
    request.category = QString::fromLatin1(MeetingReminderCategory::identifier);
    request.title = "Meeting in 1 min";
    request.body = "Weekly sync · No prep yet";
    request.userInfo = reminderInfo(eventKey);
    return request;
}

class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<test::NotificationServerRig>(QStringLiteral("notification"));
        ASSERT_FALSE(rig->failure().has_value()) << rig->failure().value_or(QString()).toStdString();
        server = &rig->server();
        notifications = &rig->notifications();
        delegate = std::make_unique<VeskAssistantAppDelegate>(*notifications, windows, host);
        delegate->applicationDidFinishLaunching();
    }

    void TearDown() override
    {
        delegate.reset();
        rig.reset();
    }

    quint32 present(NotificationRequest request)
    {
        const std::optional<quint32> id = test::runTask(delegate->present(std::move(request)));
        EXPECT_TRUE(id.has_value()) << "the server gave no id";
        return id.value_or(0);
    }

    // Signals from the server reach the client in the order they were sent, so once a later answer has been
    // handled, every earlier one has been too.
    void sendMarkerAndWait()
    {
        const QString markerCall = "startRecording:marker";
        const quint32 marker = present(reminder("marker"));
        server->invokeAction(marker, "START_RECORDING");
        ASSERT_TRUE(test::waitUntil([&] { return host.calls.contains(markerCall); }, 20s)) << "the marker never came";
        ASSERT_EQ(host.calls.constLast(), markerCall) << "an answer came after the marker";
        host.calls.removeLast();
        host.userInfos.removeLast();
    }

    std::unique_ptr<test::NotificationServerRig> rig;
    test::FakeNotificationServer* server = nullptr;
    FreedesktopNotificationService* notifications = nullptr;
    WindowOpener windows;
    test::RecordingDelegateHost host;
    std::unique_ptr<VeskAssistantAppDelegate> delegate;
};

TEST_F(NotificationTest, ReminderGoesToTheServerWithItsActionsAndTheDefaultAction)
{
    const quint32 id = present(reminder("evt-1"));
    ASSERT_EQ(server->received().size(), 1);
    const test::ReceivedNotification received = server->received().constFirst();
    EXPECT_EQ(received.id, id);
    EXPECT_EQ(received.appName, "Vesk Assistant");
    EXPECT_EQ(received.summary, "Meeting in 1 min");
    EXPECT_EQ(received.body, "Weekly sync · No prep yet");
    EXPECT_EQ(received.actions, (QStringList{"default", "Meeting in 1 min", "START_RECORDING", "Start Recording",
                                             "OPEN_PREP", "Open Prep"}));
    EXPECT_EQ(received.hints.value("desktop-entry").toString(), "zz.vesk.VeskAssistant");
    EXPECT_FALSE(received.hints.contains("sound-name")) << "a reminder brings its own sound choice";
    EXPECT_EQ(received.sender, rig->client().baseService());
    // A server answering is all the permission reminders need here.
    EXPECT_TRUE(test::runTask(notifications->serverAnswers()));
}

TEST_F(NotificationTest, EachReminderAnswerLeadsToItsSessionActionWithTheUserInfoUnchanged)
{
    struct Case {
        const char* action;
        QStringList expected;
    };
    const Case cases[] = {
        {"START_RECORDING", {"startRecording:evt"}},
        {"default", {"startRecording:evt"}},  // a click on the notification itself
        {"OPEN_PREP", {"openPrep:evt"}},
        {"dismiss", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        host.userInfos.clear();
        const quint32 id = present(reminder("evt"));
        server->invokeAction(id, c.action);
        sendMarkerAndWait();
        EXPECT_EQ(host.log(), c.expected.join(" | ").toStdString()) << c.action;
        for (const QVariantMap& info : host.userInfos)
            EXPECT_TRUE(info == reminderInfo("evt")) << c.action;
    }
}

TEST_F(NotificationTest, AnswersForIdsNeverSentAreIgnored)
{
    const quint32 id = present(reminder("evt"));
    server->invokeAction(id + 1000, "START_RECORDING");
    server->invokeAction(0, "default");
    sendMarkerAndWait();
    EXPECT_EQ(host.log(), "");
}

TEST_F(NotificationTest, ForgedAnswerFromAnotherConnectionIsIgnoredAndTheRealOneStillCounts)
{
    const quint32 id = present(reminder("evt"));
    const QString forgerName = "notification-forger";
    {
        QDBusConnection forger = QDBusConnection::connectToBus(test::appShellBus().address(), forgerName);
        ASSERT_TRUE(forger.isConnected());
        test::sendForgedNotificationSignal(forger, "ActionInvoked", {id, QString("START_RECORDING")});
        test::sendForgedNotificationSignal(forger, "NotificationClosed", {id, 2u});
        // A round trip through the bus daemon: the forged signals have been routed before it answers.
        ASSERT_TRUE(forger.interface()->isServiceRegistered("org.freedesktop.Notifications").value());
    }
    QDBusConnection::disconnectFromBus(forgerName);
    server->invokeAction(id, "OPEN_PREP");
    ASSERT_TRUE(test::waitUntil([&] { return !host.calls.isEmpty(); }, 20s));
    sendMarkerAndWait();
    EXPECT_EQ(host.log(), "openPrep:evt");
}

TEST_F(NotificationTest, ANotificationIsAnsweredAtMostOnceAndNotAfterItClosed)
{
    QSignalSpy dismissed(notifications, &NotificationService::dismissed);
    const quint32 answered = present(reminder("answered"));
    const quint32 closed = present(reminder("closed"));
    server->invokeAction(answered, "START_RECORDING");
    server->invokeAction(answered, "START_RECORDING");
    server->close(closed, 2);
    server->invokeAction(closed, "START_RECORDING");
    sendMarkerAndWait();
    EXPECT_EQ(host.log(), "startRecording:answered");
    ASSERT_EQ(dismissed.size(), 1);
    EXPECT_TRUE(dismissed.at(0).at(0).value<NotificationRequest>().userInfo == reminderInfo("closed"));
    EXPECT_EQ(notifications->pendingCount(), 0);
}

TEST_F(NotificationTest, OnlyAMeetingReminderMayStartARecording)
{
    NotificationRequest other;
    other.category = "NOTE_SYNCED";
    other.title = "Note synced";
    other.actions = {{"START_RECORDING", "Start Recording"}, {"OPEN_PREP", "Open Prep"}};
    other.userInfo = reminderInfo("other");
    const quint32 id = present(other);
    ASSERT_EQ(server->received().size(), 1);
    EXPECT_EQ(server->received().constFirst().hints.value("sound-name").toString(), "message-new-instant")
        << "other categories come with a sound";
    for (const char* action : {"START_RECORDING", "OPEN_PREP", "default"}) {
        server->invokeAction(id, action);
        const quint32 again = present(other);
        server->invokeAction(again, action);
    }
    sendMarkerAndWait();
    EXPECT_EQ(host.log(), "");
}

TEST_F(NotificationTest, PendingAnswersAreBounded)
{
    quint32 first = 0;
    for (int i = 0; i < 300; ++i) {
        const quint32 id = present(reminder(QString::number(i)));
        if (i == 0)
            first = id;
    }
    EXPECT_EQ(notifications->pendingCount(), 256);
    server->invokeAction(first, "START_RECORDING");  // dropped as the oldest
    sendMarkerAndWait();
    EXPECT_EQ(host.log(), "");
}

TEST_F(NotificationTest, AServiceGoneBeforeTheServerAnswersLetsTheAnswerPass)
{
    auto leaving = std::make_unique<FreedesktopNotificationService>(rig->client());
    QCoro::Task<std::optional<quint32>> post = leaving->post(reminder("evt-gone"));
    leaving.reset();
    EXPECT_EQ(test::runTask(std::move(post)), std::nullopt);
    EXPECT_EQ(server->received().size(), 1) << "the notification itself was sent";
}

TEST(Notifications, WithoutAServerPostingSaysSoOnceAndCarriesOn)
{
    ASSERT_TRUE(test::appShellBus().isRunning()) << "no private session bus";
    const QString name = "notification-client-without-server";
    QDBusConnection client = QDBusConnection::connectToBus(test::appShellBus().address(), name);
    ASSERT_TRUE(client.isConnected());
    ASSERT_FALSE(client.interface()->isServiceRegistered("org.freedesktop.Notifications").value());
    {
        test::LogCapture log("Notifications");
        FreedesktopNotificationService notifications(client);
        // Reminders count as not allowed: no server answers.
        EXPECT_FALSE(test::runTask(notifications.serverAnswers()));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(test::runTask(notifications.post(reminder("evt"))), std::nullopt);
        ASSERT_EQ(log.lines().size(), 1) << log.texts().join("\n").toStdString();
        EXPECT_EQ(log.lines().constFirst().type, QtWarningMsg);
        EXPECT_TRUE(log.lines().constFirst().text.startsWith("No notification server answered"));
    }
    QDBusConnection::disconnectFromBus(name);
}

// The offscreen platform never reports the program as inactive again once a window was activated, and it gives
// the focus even to a window that refuses it (a toast); what counts is a focusable window of the program on screen
// with the focus, so the windows and toasts of earlier tests, gone or hidden, leave the program behind.
TEST_F(NotificationTest, AReminderDueWhileTheApplicationIsInFrontBecomesTheToast)
{
    ASSERT_FALSE(ApplicationFront().isInFront()) << "a window of an earlier test is still in front";
    present(reminder("behind"));
    EXPECT_EQ(server->received().size(), 1);
    EXPECT_EQ(host.log(), "");

    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitUntil([] { return ApplicationFront().isInFront(); }, 20s));
    EXPECT_EQ(test::runTask(delegate->present(reminder("front"))), std::nullopt);
    EXPECT_EQ(host.log(), "didBecomeActive | toast:front");
    EXPECT_EQ(server->received().size(), 1) << "nothing more went to the desktop";

    NotificationRequest other = reminder("other");
    other.category = "NOTE_SYNCED";
    EXPECT_NE(test::runTask(delegate->present(other)), std::nullopt) << "other categories still reach the desktop";
    EXPECT_EQ(server->received().size(), 2);

    // The window goes: the next reminder is the desktop's again.
    window.hide();
    test::settle();
    EXPECT_NE(test::runTask(delegate->present(reminder("hidden"))), std::nullopt);
    EXPECT_EQ(server->received().size(), 3);
    EXPECT_EQ(host.log(), "didBecomeActive | toast:front");
}

// What counts as the program in front, over real windows of the platform.
TEST(ApplicationFront, OnlyAFocusableWindowOnScreenWithTheFocusPutsTheProgramInFront)
{
    QWindow shown;
    shown.show();
    QWindow hidden;
    QWindow panel;
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    panel.show();
    struct Row {
        const char* what;
        bool active;
        const QWindow* focus;
        bool inFront;
    };
    const Row rows[] = {
        {"a window on screen with the focus", true, &shown, true},
        {"the program inactive", false, &shown, false},
        {"no focus window", true, nullptr, false},
        {"a hidden window still named as the focus", true, &hidden, false},
        {"a panel that refuses the focus", true, &panel, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ApplicationFront::isInFront(row.active, row.focus), row.inFront) << row.what;
}

}  // namespace
