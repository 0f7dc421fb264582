#include "ActivityTestSupport.h"
#include "EventLoop.h"
#include "FakeActivityChannels.h"
#include "FakeClock.h"
#include "FakeWebService.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "activity/ActivityBlockBuffer.h"
#include "activity/ActivityTrackingService.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "service/VeskRecorderEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using ActivityData::Block;
using test::at;
using test::resultOf;
using namespace std::chrono_literals;

using FrontmostApp = ActivityFrontmostAppSampler::FrontmostApp;

const FrontmostApp slackApp{QStringLiteral("Slack"), QStringLiteral("com.tinyspeck.slackmacgap"), 41};
const FrontmostApp chromeApp{QStringLiteral("Google Chrome"), QStringLiteral("com.google.Chrome"), 42};
const FrontmostApp zoomApp{QStringLiteral("zoom.us"), QStringLiteral("us.zoom.xos"), 43};
const FrontmostApp cursorApp{QStringLiteral("Cursor"), QStringLiteral("com.todesktop.230313mzl4w4u92"), 44};

class ActivityServiceTest : public ::testing::Test, protected test::FakeActivityChannelSet {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << "the fake web service could not listen on 127.0.0.1";
        server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(200, R"({"inserted":1})"));
        SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, true);
        SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, true);
        // The loops' own rounds find no token and end at once, which keeps the ticks on the fake clock in step;
        // a test uploads through `uploadWithToken`.
        session.credentials.reset();
        frontmost->app = slackApp;
        titles->title = QStringLiteral("general");

        ActivityTrackingDependencies dependencies;
        dependencies.buffer = &buffer;
        dependencies.api = &api;
        dependencies.channels = channels<ActivityCaptureChannels>();
        dependencies.wallClock = &wallClock;
        service = std::make_unique<ActivityTrackingService>(dependencies);
        service->setSession(&session);
    }

    void TearDown() override
    {
        service->disableTracking();
        waitForLoopsToEnd();
    }

    // The user's clock, moving with the test's clock from ten in the morning.
    class TestWallClock final : public WallClock {
    public:
        explicit TestWallClock(const ActivityServiceTest& test) : m_test(test) {}
        QDateTime now() const override { return m_test.wallNow(); }

    private:
        const ActivityServiceTest& m_test;
    };
    QDateTime wallNow() const { return at(10, 0, 0).addMSecs(clock.now().count()); }

    // Both loops have finished their work and sleep on the clock.
    void waitForSleepingLoops() { ASSERT_TRUE(test::waitUntil([&] { return clock.sleeperCount() == 2; })); }
    void waitForLoopsToEnd() { ASSERT_TRUE(test::waitUntil([&] { return clock.sleeperCount() == 0; })); }

    void startTracking()
    {
        service->applyTrackingState();
        ASSERT_TRUE(service->isRunning());
        waitForSleepingLoops();
    }

    // One poll interval passes and the tick it wakes finishes.
    void nextTick(std::chrono::milliseconds interval = 15s)
    {
        clock.advance(interval);
        waitForSleepingLoops();
    }

    void uploadWithToken()
    {
        session.credentials = VeskAPICredentials{server.baseUrl().toString(), QStringLiteral("token-1")};
        test::runTask(service->uploadNow());
        session.credentials.reset();
    }

    QList<Block> bufferedBlocks() { return resultOf(buffer.takeBatch(1000, *session.identity)); }

    QByteArray allRequestBodies() const
    {
        QByteArray all;
        for (const test::RecordedRequest& request : server.requests())
            all += request.body + '\n';
        return all;
    }

    test::TestHome home;
    test::FakeClock clock;
    test::FakeWebService server;
    QNetworkAccessManager network;
    VeskRecorderAPI api{&network, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        [] { return QString(); }};
    ActivityBlockBuffer buffer{QString{}};
    test::FakeActivitySession session;
    TestWallClock wallClock{*this};
    std::unique_ptr<ActivityTrackingService> service;
};

TEST_F(ActivityServiceTest, RunsOnlyWhileEnabledConsentedUnpausedAndSignedIn)
{
    struct Case {
        const char* name;
        std::function<void(test::FakeActivitySession&)> change;
    };
    const Case cases[] = {
        {"switched off", [](auto&) { SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, false); }},
        {"no consent recorded", [](auto&) { SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, false); }},
        {"paused", [](auto&) { SettingsStore::setValue(SettingsKeys::activityTrackingPaused, true); }},
        {"signed out", [](auto& s) { s.signedIn = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, true);
        SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, true);
        SettingsStore::setValue(SettingsKeys::activityTrackingPaused, false);
        session.signedIn = true;
        c.change(session);
        service->applyTrackingState();
        EXPECT_FALSE(service->isRunning());
        EXPECT_FALSE(service->isTrackingActive());
        EXPECT_EQ(clock.sleeperCount(), 0);
        EXPECT_FALSE(service->lastSample().has_value());
    }
    session.signedIn = true;
    service->setSession(nullptr);
    SettingsStore::setValue(SettingsKeys::activityTrackingPaused, false);
    service->applyTrackingState();
    EXPECT_FALSE(service->isRunning()) << "no session";
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ActivityServiceTest, AnnouncesEveryChangeOfTheStoredSwitches)
{
    QSignalSpy switches(service.get(), &ActivityTrackingService::switchesChanged);
    SettingsStore::setValue(SettingsKeys::activityTrackingPaused, true);
    service->disableTracking();  // paused and not running: inactive before and after, yet "Paused" becomes "Off"
    EXPECT_EQ(switches.count(), 1);
    service->disableTracking();
    EXPECT_EQ(switches.count(), 1) << "nothing changed";
    service->enableTracking();
    EXPECT_EQ(switches.count(), 2);
    service->pauseTracking();
    service->resumeTracking();
    EXPECT_EQ(switches.count(), 4);
    service->handleSignedOut();
    EXPECT_EQ(switches.count(), 5);
}

TEST_F(ActivityServiceTest, FollowsTheSwitchesAndPublishesWhetherTrackingIsActive)
{
    QSignalSpy active(service.get(), &ActivityTrackingService::trackingActiveChanged);
    startTracking();
    EXPECT_TRUE(service->isTrackingActive());
    ASSERT_EQ(active.count(), 1);
    EXPECT_TRUE(active.last().at(0).toBool());
    ASSERT_TRUE(service->lastSample().has_value());
    EXPECT_EQ(service->lastSample()->windowTitle, QStringLiteral("general"));
    EXPECT_EQ(service->bufferedBlockCount(), 1);
    EXPECT_EQ(probe->runs, 1);

    service->start();  // already running: nothing is repeated
    EXPECT_EQ(probe->runs, 1);

    service->pauseTracking();
    EXPECT_FALSE(service->isTrackingActive());
    EXPECT_FALSE(active.last().at(0).toBool());
    waitForLoopsToEnd();
    const QDateTime lastSampled = service->lastSample()->capturedAt;
    clock.advance(5min);
    test::settle();
    EXPECT_EQ(service->lastSample()->capturedAt, lastSampled) << "a paused tracker samples nothing";

    service->resumeTracking();
    EXPECT_TRUE(service->isTrackingActive());
    waitForSleepingLoops();
    EXPECT_GT(service->lastSample()->capturedAt, lastSampled);

    service->disableTracking();
    EXPECT_FALSE(service->isTrackingActive());
    EXPECT_FALSE(SettingsStore::boolValue(SettingsKeys::activityTrackingEnabled, true));
    waitForLoopsToEnd();

    SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, false);
    service->enableTracking();
    EXPECT_TRUE(service->showConsentSheet());
    EXPECT_FALSE(SettingsStore::boolValue(SettingsKeys::activityTrackingEnabled, false));
    EXPECT_FALSE(service->isRunning());
    EXPECT_EQ(active.count(), 4);
}

TEST_F(ActivityServiceTest, PollsAtTheStoredIntervalAndBlocksStillEndFifteenSecondsAfterTheirLastSample)
{
    SettingsStore::setValue(SettingsKeys::activityPollIntervalSeconds, 5);
    startTracking();
    nextTick(5s);
    EXPECT_EQ(service->lastSample()->capturedAt, at(10, 0, 5));
    nextTick(5s);
    const QList<Block> blocks = bufferedBlocks();
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].endedAt, at(10, 0, 25));
}

TEST_F(ActivityServiceTest, SignOutEndsTrackingAndNoBlockCrossesAccounts)
{
    server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(503, ""));
    titles->title = QStringLiteral("Inbox (3) - alice@example.com");
    startTracking();
    nextTick();
    uploadWithToken();
    ASSERT_TRUE(service->lastUploadNotice().has_value()) << "the service kept Alice's blocks";
    nextTick();
    EXPECT_EQ(resultOf(buffer.blockCount()), 2);

    service->handleSignedOut();
    EXPECT_FALSE(service->isRunning());
    EXPECT_FALSE(SettingsStore::boolValue(SettingsKeys::activityTrackingEnabled, true));
    EXPECT_FALSE(SettingsStore::boolValue(SettingsKeys::activityTrackingConsentCompleted, true))
        << "whoever signs in next is asked for consent again";
    waitForLoopsToEnd();
    session.signedIn = false;

    // Bob signs in on the same computer and agrees to tracking.
    server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(200, R"({"inserted":1})"));
    session.signedIn = true;
    session.identity = QStringLiteral("account-bob");
    frontmost->app = chromeApp;
    titles->title = QStringLiteral("Bob's notes - Google Chrome");
    SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, true);
    SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, true);
    server.clearRequests();
    startTracking();
    uploadWithToken();
    nextTick();
    uploadWithToken();
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(allRequestBodies().contains("Bob's notes"));
    EXPECT_FALSE(allRequestBodies().contains("alice")) << allRequestBodies().toStdString();
    EXPECT_FALSE(allRequestBodies().contains("Slack")) << "none of Alice's applications either";
}

TEST_F(ActivityServiceTest, ASuspendEndsTheBlockInsteadOfCountingAsActivity)
{
    startTracking();
    nextTick();
    nextTick();
    // The computer sleeps for two hours: the boot-time clock jumps and the poll loop wakes once, after the gap.
    clock.jump(2h);
    waitForSleepingLoops();
    EXPECT_EQ(service->lastSample()->capturedAt, at(12, 0, 30));
    nextTick();
    const QList<Block> blocks = bufferedBlocks();
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].startedAt, at(10, 0, 0));
    EXPECT_EQ(blocks[0].endedAt, at(10, 0, 45)) << "the sleep is not part of the block";
    EXPECT_EQ(blocks[1].startedAt, at(12, 0, 30));
    EXPECT_EQ(blocks[1].endedAt, at(12, 1, 0));
}

TEST_F(ActivityServiceTest, IdlePollsAreSkippedAndIdleTimeIsNotCounted)
{
    startTracking();
    frontmost->idle = 120.0;  // exactly the default threshold
    for (int i = 0; i < 4; ++i)
        nextTick();
    EXPECT_EQ(service->skippedIdlePolls(), 4);
    EXPECT_EQ(service->bufferedBlockCount(), 1);
    EXPECT_EQ(service->lastSample()->capturedAt, at(10, 0, 0));

    frontmost->idle = 119.0;
    nextTick();
    EXPECT_EQ(service->skippedIdlePolls(), 4);
    const QList<Block> blocks = bufferedBlocks();
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].endedAt, at(10, 0, 15)) << "the idle minute is not part of the block";
    EXPECT_EQ(blocks[1].startedAt, at(10, 1, 15));
}

TEST_F(ActivityServiceTest, AMeetingInProgressSkipsTicksAndRounds)
{
    session.busy = true;
    startTracking();
    for (int i = 0; i < 20; ++i)
        nextTick();
    uploadWithToken();
    EXPECT_FALSE(service->lastSample().has_value());
    EXPECT_EQ(service->skippedIdlePolls(), 0);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(resultOf(buffer.blockCount()), 0);
}

TEST_F(ActivityServiceTest, TicksFollowACallAcrossTheApplicationAndItsBrowserTab)
{
    frontmost->app = zoomApp;
    titles->title = QStringLiteral("Zoom Meeting");
    startTracking();
    const auto first = service->lastSample();
    ASSERT_TRUE(first.has_value());
    const QString key = QStringLiteral("zoom|") + QString::number(at(10, 0, 0).toSecsSinceEpoch() / 60);
    EXPECT_EQ(first->callSessionKey, key);
    EXPECT_EQ(first->callLabel, QStringLiteral("Zoom: Zoom Meeting"));
    ASSERT_TRUE(first->ideContext.has_value());
    EXPECT_EQ(first->ideContext->contextLabel, QStringLiteral("Call: Zoom"));

    frontmost->app = chromeApp;
    titles->title = QStringLiteral("Meeting - Google Chrome");
    tabs->result.tab = BrowserTabDetector::Tab{QStringLiteral("https://us02web.zoom.us/wc/1"), QStringLiteral("Meeting"),
                                               QStringLiteral("us02web.zoom.us")};
    nextTick();
    EXPECT_EQ(service->lastSample()->callSessionKey, key) << "the same call, seen in the browser";
    EXPECT_EQ(service->bufferedBlockCount(), 1);

    frontmost->app = cursorApp;
    titles->title = QStringLiteral("● main.ts - backend (develop) - Cursor");
    nextTick();
    const auto editor = service->lastSample();
    EXPECT_FALSE(editor->callSessionKey.has_value());
    ASSERT_TRUE(editor->ideContext.has_value());
    EXPECT_EQ(editor->ideContext->documentName, QStringLiteral("main.ts"));
    EXPECT_EQ(editor->ideContext->branchName, QStringLiteral("develop"));
    EXPECT_EQ(service->bufferedBlockCount(), 2);

    // Back in the call a minute later: a new session, keyed by the minute it starts in.
    clock.advance(60s);
    waitForSleepingLoops();
    frontmost->app = zoomApp;
    titles->title = QStringLiteral("Zoom Meeting");
    nextTick();
    EXPECT_EQ(service->lastSample()->callSessionKey,
              QStringLiteral("zoom|") + QString::number(service->lastSample()->capturedAt.toSecsSinceEpoch() / 60));
    EXPECT_NE(service->lastSample()->callSessionKey, key);

    const QList<Block> blocks = bufferedBlocks();
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].appName, QStringLiteral("zoom.us")) << "a call block keeps its first application";
    EXPECT_EQ(blocks[0].domain, QStringLiteral("us02web.zoom.us"));
}

TEST_F(ActivityServiceTest, ExcludedApplicationsAndSitesProduceNoSample)
{
    SettingsStore::setValue(SettingsKeys::activityExcludedBundleIDs, QStringList{slackApp.bundleID});
    SettingsStore::setValue(SettingsKeys::activityExcludedDomains, QStringList{QStringLiteral("bank.example")});
    startTracking();
    EXPECT_FALSE(service->lastSample().has_value());
    EXPECT_EQ(service->lastObservedFrontmostApp(), slackApp) << "still remembered as the last application";

    frontmost->app = chromeApp;
    tabs->result.tab = BrowserTabDetector::Tab{QStringLiteral("https://my.bank.example/"), QStringLiteral("Account"),
                                               QStringLiteral("my.bank.example")};
    nextTick();
    EXPECT_FALSE(service->lastSample().has_value());
    EXPECT_EQ(resultOf(buffer.blockCount()), 0);
    EXPECT_TRUE(AppSettings::recentlySeenAppOptions().isEmpty());
}

TEST_F(ActivityServiceTest, WindowTitlesAndPagesNeverReachTheLogInTheClear)
{
    test::LogCapture log(QStringLiteral("ActivityTracking"));
    frontmost->app = chromeApp;
    titles->title = QStringLiteral("Re: salary review - alice@example.com - Google Chrome");
    tabs->result.tab = BrowserTabDetector::Tab{QStringLiteral("https://mail.example.com/inbox/77"),
                                               QStringLiteral("Re: salary review - alice@example.com"),
                                               QStringLiteral("mail.example.com")};
    startTracking();
    tabs->result = BrowserTabDetector::Result{std::nullopt, QStringLiteral("Automation refused")};
    nextTick();
    frontmost->app = cursorApp;
    titles->title = QStringLiteral("salary.xlsx - hr-private - Cursor");
    nextTick();
    uploadWithToken();
    ASSERT_TRUE(service->lastUploadNotice().has_value());
    const QString all = log.texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Activity upload preview")));
    EXPECT_TRUE(all.contains(QStringLiteral("Browser tab read failed for com.google.Chrome: Automation refused")));
    for (const char* secret : {"salary", "alice@", "hr-private", "inbox/77"})
        EXPECT_FALSE(all.contains(QString::fromLatin1(secret))) << secret << "\n" << all.toStdString();
}

TEST_F(ActivityServiceTest, PublishesEachUploadOutcome)
{
    server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(503, ""));
    startTracking();
    nextTick();
    uploadWithToken();
    EXPECT_EQ(service->lastUploadNotice(),
              VeskRecorderAPI::activitySyncUnavailableMessage + QStringLiteral(" 1 block(s) kept locally."));
    EXPECT_FALSE(service->lastUploadError().has_value());
    EXPECT_FALSE(service->lastUploadAt().has_value());

    server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(500, R"({"error":"boom"})"));
    uploadWithToken();
    EXPECT_FALSE(service->lastUploadNotice().has_value());
    EXPECT_EQ(service->lastUploadError(), QStringLiteral("Vesk error (500): boom"));

    server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(200, R"({"inserted":3,"matched":2})"));
    uploadWithToken();
    EXPECT_EQ(service->lastUploadNotice(), QStringLiteral("Uploaded 3 new, 2 matched."));
    EXPECT_FALSE(service->lastUploadError().has_value());
    EXPECT_EQ(service->lastUploadAt(), wallNow());
    EXPECT_EQ(service->bufferedBlockCount(), 0);
}

TEST_F(ActivityServiceTest, OneUploadRoundRunsAtATimeAndEachBlockReachesTheServiceOnce)
{
    test::ScriptedResponse held = test::ScriptedResponse::json(200, R"({"inserted":1})");
    held.held = true;
    server.respond("POST", VeskRecorderEndpoints::activity, held);
    resultOf(buffer.ingest(test::sampleOf(slackApp.bundleID, at(10, 0, 0)), *session.identity, 15s));
    session.credentials = VeskAPICredentials{server.baseUrl().toString(), QStringLiteral("token-1")};

    // One round (the loop's, or a sign-in's) is still waiting for the service when "Upload now" asks for another.
    QCoro::Task<> first = service->uploadNow();
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    QCoro::Task<> second = service->uploadNow();
    // A block recorded meanwhile is what is left for the next round.
    resultOf(buffer.ingest(test::sampleOf(chromeApp.bundleID, at(10, 0, 30)), *session.identity, 15s));

    server.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(200, R"({"inserted":1})"));
    server.releaseHeld();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    session.credentials.reset();

    QMap<QString, int> sent;
    for (const test::RecordedRequest& request : server.requests()) {
        const QJsonArray blocks = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("blocks")).toArray();
        // The service knows a block by its application and start.
        for (const QJsonValue& block : blocks)
            ++sent[block.toObject().value(QStringLiteral("bundle_id")).toString() + QLatin1Char('@')
                   + block.toObject().value(QStringLiteral("started_at")).toString()];
    }
    EXPECT_EQ(server.requests().size(), 2) << allRequestBodies().toStdString();
    EXPECT_EQ(sent.size(), 2) << allRequestBodies().toStdString();
    for (auto id = sent.cbegin(); id != sent.cend(); ++id)
        EXPECT_EQ(id.value(), 1) << "block " << id.key().toStdString() << " was posted more than once";
    EXPECT_EQ(service->lastUploadError(), std::nullopt);
    EXPECT_EQ(service->bufferedBlockCount(), 0);
}

TEST_F(ActivityServiceTest, ATestCaptureNeedsTrackingAndATarget)
{
    SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, false);
    test::runTask(service->testCapture());
    EXPECT_FALSE(service->lastCaptureDiagnostics().has_value());
    EXPECT_EQ(failures->resets, 1);

    SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, true);
    frontmost->app.reset();  // this program is in front and nothing was seen before
    test::runTask(service->testCapture());
    EXPECT_EQ(service->lastCaptureDiagnostics(), ActivityCaptureTick::noTargetText);

    frontmost->app = slackApp;
    frontmost->frontBundleID = QStringLiteral("com.tinyspeck.slackmacgap");
    titles->diagnosticsText = QStringLiteral("window list: general\n\naccessibility: general\n");
    probe->result.accessibilityTrusted = true;
    test::runTask(service->testCapture());
    EXPECT_EQ(service->lastCaptureDiagnostics(),
              QStringLiteral("window list: general\naccessibility: general\nAccessibility trusted: yes"));
    EXPECT_EQ(service->lastSample()->appName, QStringLiteral("Slack"));

    // With this program in front, the last application seen is captured and the note says so.
    frontmost->app.reset();
    frontmost->frontBundleID = frontmost->own;
    test::runTask(service->testCapture());
    EXPECT_TRUE(service->lastCaptureDiagnostics()->endsWith(
        QStringLiteral("Note: Settings is frontmost — captured Slack from last active app.\nAccessibility trusted: yes")));
}

TEST_F(ActivityServiceTest, AutomationPromptsForgetRefusalsAndRefreshWhatIsKnown)
{
    automation->answer.availableBrowsers = {QStringLiteral("Google Chrome")};
    automation->answer.unavailableBrowsers = {{QStringLiteral("Brave Browser"), QStringLiteral("Not allowed")}};
    probe->result.systemEventsWorks = true;
    QSignalSpy status(service.get(), &ActivityTrackingService::browserAutomationStatusChanged);
    test::runTask(service->requestAutomationPrompts());
    EXPECT_EQ(failures->resets, 1);
    EXPECT_EQ(probe->runs, 1);
    ASSERT_TRUE(service->permissionProbeResult().has_value());
    EXPECT_TRUE(service->permissionProbeResult()->systemEventsWorks);
    test::settle();
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(service->browserAutomationStatus(), automation->answer);
}

TEST(ActivityRunningAppOptions, ListsEachApplicationOnceUnderItsRecentlySeenNameAndNeverThisProgram)
{
    test::TestHome home;
    AppSettings::recordRecentlySeenApp(QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Files"));
    AppSettings::recordRecentlySeenApp(QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack (seen)"));
    const QList<ActivityRunningAppOption> running{
        {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral(" Slack \n")},
        {QStringLiteral("zz.vesk.VeskAssistant"), QStringLiteral("Vesk Assistant")},
        {QString(), QStringLiteral("No identity")},
        {QStringLiteral("org.blank"), QStringLiteral("   ")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("firefox")},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")},
    };
    const QList<ActivityRunningAppOption> expected{
        {QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Files")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("firefox")},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")},
        {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack (seen)")},
    };
    EXPECT_EQ(ActivityTrackingService::runningAppOptions(running, QStringLiteral("zz.vesk.VeskAssistant")), expected);
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

TEST_F(ActivityServiceTest, TheStartSaysWhatCannotBeReadOnlyWhenSomethingCannot)
{
    struct Row {
        const char* name;
        bool windowList;
        bool chrome;
        bool logged;
    };
    const Row rows[] = {
        {"everything readable", true, true, false},
        {"no window list", false, true, true},
        {"chrome tree unreadable", true, false, true},
    };
    for (const Row& row : rows) {
        probe->result.systemEventsWorks = row.windowList;
        probe->result.systemEventsError = row.windowList ? std::nullopt : std::optional<QString>(QStringLiteral("Wayland session"));
        probe->result.chromeAutomationWorks = row.chrome;
        probe->result.chromeAutomationError = row.chrome ? std::nullopt : std::optional<QString>(QStringLiteral("not on the bus"));
        test::LogCapture log(QStringLiteral("ActivityTracking"));
        const int runs = probe->runs;
        startTracking();
        ASSERT_TRUE(test::waitUntil([&] { return probe->runs > runs; }));
        test::settle();
        const QString all = log.texts().join(QLatin1Char('\n'));
        EXPECT_EQ(all.contains(QStringLiteral("Activity capture is limited on this desktop")), row.logged) << row.name;
        EXPECT_FALSE(all.contains(QStringLiteral("tccutil"))) << row.name;
        if (row.logged) {
            EXPECT_TRUE(all.contains(row.windowList ? QStringLiteral("not on the bus") : QStringLiteral("Wayland session")))
                << row.name;
        }
        service->disableTracking();
        waitForLoopsToEnd();
        SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, true);
    }
}

}  // namespace
}  // namespace vesk
