// The application's delegate host: what the delegate hands over reaches the notification centre the session and
// the windows observe, a reminder due while the program is in front becomes the toast, and termination puts the
// fn-key preference back. Over a private session bus with a notification server stand-in.
#include "AppShellBus.h"
#include "EventLoop.h"
#include "FakeNotificationServer.h"
#include "NotificationServerRig.h"
#include "app/ApplicationDelegateHost.h"
#include "app/front/ApplicationFront.h"
#include "app/front/VeskAssistantAppDelegate.h"
#include "app/front/WindowOpener.h"
#include "companion/views/ToastNotificationController.h"
#include "companion/views/ToastNotificationView.h"
#include "core/AppNotificationCenter.h"
#include "platform/MeetingReminderCategory.h"
#include "platform/linux/FreedesktopNotificationService.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

NotificationRequest reminder(const QString& eventKey)
{
    NotificationRequest request;
    request.category = QString::fromLatin1(MeetingReminderCategory::identifier);
    request.title = "Meeting in 5 min";
    request.body = "Design review";
    request.userInfo = {{"meetingTitle", "Design review"}, {"meetingStart", "2026-12-12T15:00:00Z"},
                        {"eventKey", eventKey}};
    return request;
}

class ApplicationDelegateHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<test::NotificationServerRig>(QStringLiteral("delegate-host"));
        ASSERT_FALSE(rig->failure().has_value()) << rig->failure().value_or(QString()).toStdString();
        server = &rig->server();
        notifications = &rig->notifications();
        host = std::make_unique<ApplicationDelegateHost>(toast, [this] { ++fnKeyRestores; });
        delegate = std::make_unique<VeskAssistantAppDelegate>(*notifications, windows, *host);
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override
    {
        delegate.reset();
        host.reset();
        rig.reset();
    }

    quint32 post(const NotificationRequest& request)
    {
        const std::optional<quint32> id = test::runTask(notifications->post(request));
        EXPECT_TRUE(id.has_value()) << "the server gave no id";
        return id.value_or(0);
    }

    std::unique_ptr<test::NotificationServerRig> rig;
    test::FakeNotificationServer* server = nullptr;
    FreedesktopNotificationService* notifications = nullptr;
    WindowOpener windows;
    ToastNotificationController toast;
    std::unique_ptr<ApplicationDelegateHost> host;
    std::unique_ptr<VeskAssistantAppDelegate> delegate;
    int fnKeyRestores = 0;
};

}  // namespace

TEST_F(ApplicationDelegateHostTest, ACallbackURLGoesToTheNotificationCentreOnce)
{
    QList<QVariantMap> received;
    const QObject receiver;
    QObject::connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskConnectURLReceived, &receiver,
                     [&](const QVariantMap& userInfo) { received.append(userInfo); });
    const QUrl url("veskassistant://connect?code=c0de&state=s7");
    delegate->openURLs({url, QUrl("veskassistant://connect?code=other&state=s8")});
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().value(QLatin1String(AppNotificationCenter::urlKey)).toUrl(), url);
}

TEST_F(ApplicationDelegateHostTest, ReminderAnswersReachTheNotificationCentreWithTheirUserInfo)
{
    QList<std::optional<QVariantMap>> starts;
    QList<std::optional<QVariantMap>> preps;
    const QObject receiver;
    AppNotificationCenter& center = AppNotificationCenter::shared();
    QObject::connect(&center, &AppNotificationCenter::veskStartRecordingFromNotification, &receiver,
                     [&](const std::optional<QVariantMap>& userInfo) { starts.append(userInfo); });
    QObject::connect(&center, &AppNotificationCenter::veskOpenMeetingPrep, &receiver,
                     [&](const std::optional<QVariantMap>& userInfo) { preps.append(userInfo); });
    server->invokeAction(post(reminder("evt-7")), "OPEN_PREP");
    ASSERT_TRUE(test::waitUntil([&] { return !preps.isEmpty(); }, 20s)) << "the prep answer never arrived";
    ASSERT_TRUE(preps.first().has_value());
    EXPECT_EQ(preps.first()->value(QLatin1String(AppNotificationCenter::eventKeyKey)).toString(), "evt-7");
    server->invokeAction(post(reminder("evt-8")), "default");
    ASSERT_TRUE(test::waitUntil([&] { return !starts.isEmpty(); }, 20s)) << "the click never arrived";
    EXPECT_EQ(preps.size(), 1);
    ASSERT_EQ(starts.size(), 1);
    ASSERT_TRUE(starts.first().has_value());
    EXPECT_EQ(starts.first()->value(QLatin1String(AppNotificationCenter::meetingTitleKey)).toString(), "Design review");
    EXPECT_EQ(starts.first()->value(QLatin1String(AppNotificationCenter::eventKeyKey)).toString(), "evt-8");
}

TEST_F(ApplicationDelegateHostTest, AReminderForTheToastIsShownAsTheToastAndNotOnTheDesktop)
{
    QList<std::optional<QVariantMap>> preps;
    const QObject receiver;
    QObject::connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskOpenMeetingPrep, &receiver,
                     [&](const std::optional<QVariantMap>& userInfo) { preps.append(userInfo); });
    host->showMeetingReminderToast(reminder("evt-9"));
    ASSERT_TRUE(toast.isShown());
    test::settle();
    EXPECT_FALSE(ApplicationFront().isInFront()) << "the toast brought the program to the front";
    EXPECT_EQ(toast.view()->titleLabel()->text(), "Meeting in 5 min");
    EXPECT_EQ(toast.view()->bodyLabel()->text(), "Design review");
    // No sheet is known under the key, so the toast offers to add one.
    EXPECT_EQ(toast.view()->secondaryButton()->text(), "Add Prep");
    toast.view()->secondaryButton()->click();
    ASSERT_EQ(preps.size(), 1);
    EXPECT_EQ(preps.first()->value(QLatin1String(AppNotificationCenter::eventKeyKey)).toString(), "evt-9");
    test::settle();
    EXPECT_TRUE(server->received().isEmpty());
}

TEST_F(ApplicationDelegateHostTest, TerminationRestoresTheFnKeyPreference)
{
    EXPECT_EQ(fnKeyRestores, 0);
    delegate->applicationWillTerminate();
    EXPECT_EQ(fnKeyRestores, 1);
}
