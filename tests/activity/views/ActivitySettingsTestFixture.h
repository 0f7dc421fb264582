#pragma once

#include "ActivityTestSupport.h"
#include "EventLoop.h"
#include "FakeActivityChannels.h"
#include "FakeClock.h"
#include "FakeWebService.h"
#include "TestHome.h"
#include "activity/ActivityBlockBuffer.h"
#include "activity/ActivityTrackingService.h"
#include "activity/views/AccessibilitySwitch.h"
#include "activity/views/ActivitySettingsSection.h"
#include "activity/views/ActivitySignIn.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "service/VeskRecorderAPI.h"
#include "service/VeskRecorderEndpoints.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

namespace vesk::test {

// The sign-in as a test sets it; it tells the sections and the tracking service alike.
class FakeSignIn final : public ActivitySignIn {
public:
    explicit FakeSignIn(FakeActivitySession& session) : m_session(session) {}
    bool isSignedIn() const override { return m_session.signedIn; }
    void set(bool signedIn)
    {
        m_session.signedIn = signedIn;
        emit changed();
    }

private:
    FakeActivitySession& m_session;
};

// Counts the requests to switch the desktop's accessibility on, and accepts each.
class CountingAccessibilitySwitch final : public AccessibilitySwitch {
public:
    QCoro::Task<bool> switchOn() override
    {
        ++switches;
        co_return true;
    }
    int switches = 0;
};

// A tracking service over fake desktop channels, a real block buffer in a temporary home and the local fake web
// service, with activity settings sections made over it.
class ActivitySettingsTest : public ::testing::Test, protected FakeActivityChannelSet {
protected:
    using FrontmostApp = ActivityFrontmostAppSampler::FrontmostApp;

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << "the fake web service could not listen on 127.0.0.1";
        server.respond("POST", VeskRecorderEndpoints::activity, ScriptedResponse::json(200, R"({"inserted":1})"));
        session.credentials = VeskAPICredentials{server.baseUrl().toString(), QStringLiteral("token-1")};
        titles->title = QStringLiteral("build log");
        ActivityTrackingDependencies dependencies;
        dependencies.buffer = &buffer;
        dependencies.api = &api;
        dependencies.channels = channels<ActivityCaptureChannels>();
        service = std::make_unique<ActivityTrackingService>(dependencies);
        service->setSession(&session);
    }
    void TearDown() override
    {
        sections.clear();
        service->disableTracking();
        EXPECT_TRUE(waitUntil([&] { return clock.sleeperCount() == 0; })) << "the tracking loops did not end";
        settle();
    }

    static void store(const char* key, const QVariant& value) { SettingsStore::setValue(key, value); }
    static bool stored(const char* key) { return SettingsStore::boolValue(key, false); }
    static void consentGiven(bool enabled, bool paused = false)
    {
        store(SettingsKeys::activityTrackingConsentCompleted, true);
        store(SettingsKeys::activityTrackingEnabled, enabled);
        store(SettingsKeys::activityTrackingPaused, paused);
    }

    ActivitySettingsSection& open()
    {
        auto section = std::make_unique<ActivitySettingsSection>(*service, signIn, &accessibility);
        section->resize(640, 1400);
        section->show();
        settle();
        sections.push_back(std::move(section));
        return *sections.back();
    }

    // One capture of `app` as the test button makes it, with the sample published when tracking may capture.
    void capture(const FrontmostApp& app)
    {
        frontmost->app = app;
        runTask(service->captureSample(true, app));
        settle();
    }

    // The texts of the labels shown in `root` after its pending rebuilds.
    static QStringList shownTexts(QWidget* root)
    {
        settle();
        QStringList texts;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisibleTo(root) && !label->text().isEmpty())
                texts.append(label->text());
        return texts;
    }
    static bool showsTextContaining(QWidget* root, const QString& part)
    {
        const QStringList texts = shownTexts(root);
        return std::any_of(texts.cbegin(), texts.cend(), [&](const QString& text) { return text.contains(part); });
    }
    // The first widget of that type and name shown in `root`; null when none is.
    template <typename T = QWidget>
    static T* shown(QWidget* root, const QString& name)
    {
        settle();
        for (T* widget : root->findChildren<T*>(name))
            if (widget->isVisibleTo(root))
                return widget;
        return nullptr;
    }

    TestHome home;
    FakeClock clock;
    FakeWebService server;
    QNetworkAccessManager network;
    VeskRecorderAPI api{&network, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        [] { return QString(); }};
    ActivityBlockBuffer buffer{home.path() + QStringLiteral("/pending-blocks.json")};
    FakeActivitySession session;
    FakeSignIn signIn{session};
    CountingAccessibilitySwitch accessibility;
    std::unique_ptr<ActivityTrackingService> service;
    std::vector<std::unique_ptr<ActivitySettingsSection>> sections;
};

}  // namespace vesk::test
