// Activity tracking as start-up wires it to a real meeting session: the tracking service follows the account's
// sign-in, sign-out and background start (the sign-in's upload after the notes'), and the tray icon and the main
// window follow what it publishes.
#include "ApplicationWiringFixture.h"
#include "EventLoop.h"
#include "FakeActivityChannels.h"
#include "FakeRecorderAccount.h"
#include "FakeWebService.h"
#include "activity/ActivityBlockBuffer.h"
#include "activity/views/ActivityConsentSheet.h"
#include "activity/views/ActivitySettingsSection.h"
#include "activity/views/ActivityTrackingConsentView.h"
#include "app/wiring/ActivitySettingsWiring.h"
#include "app/wiring/ActivityWiring.h"
#include "app/mainwindow/ActivityPane.h"
#include "app/mainwindow/MainWindowServices.h"
#include "app/settings/SettingsView.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "app/mainwindow/NoteQueue.h"
#include "service/VeskRecorderAPI.h"
#include "service/VeskRecorderEndpoints.h"

#include <QCoroFuture>
#include <QPromise>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace vesk;
using namespace std::chrono_literals;
using test::runTask;
using test::settle;
using test::waitUntil;

namespace {

constexpr auto pendingState = "6A1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0";
const QString signedInToken = QStringLiteral("vesk_activity_token");

// A note queue whose upload, once the gate is closed, lasts until the test opens it again.
class GatedNoteQueue final : public EmptyNoteQueue {
public:
    void closeGate()
    {
        m_gate.emplace();
        m_gate->start();
    }
    void openGate()
    {
        if (m_gate)
            m_gate->finish();
    }

protected:
    QCoro::Task<> runSync() override
    {
        if (!m_gate)
            co_return;
        QFuture<void> opened = m_gate->future();
        co_await opened;
    }

private:
    std::optional<QPromise<void>> m_gate;
};

class ActivityWiringTest : public test::ApplicationWiringTest, protected test::FakeActivityChannelSet {
protected:
    void SetUp() override
    {
        ApplicationWiringTest::SetUp();
        ASSERT_TRUE(web.start()) << "the local web service could not start";
        test::FakeRecorderAccount::serve(web);
        web.respond("POST", "/api/recorder/connect/exchange",
                    test::ScriptedResponse::json(200, R"({"token":")" + signedInToken.toUtf8() + R"("})"));
        web.respond("POST", VeskRecorderEndpoints::activity, test::ScriptedResponse::json(200, R"({"inserted":1})"));
        AppSettings::setApiBaseURL(web.baseUrl().toString());

        frontmost->app = ActivityFrontmostAppSampler::FrontmostApp{QStringLiteral("Terminal"),
                                                                   QStringLiteral("org.gnome.Terminal"), 77};
        titles->title = QStringLiteral("build log");
        ActivityWiring::Sources sources;
        sources.bufferFilePath = home.path() + QStringLiteral("/pending-blocks.json");
        sources.api = &VeskRecorderAPI::shared();
        sources.channels = channels<ActivityCaptureChannels>();
        // As in the program, the notes follow the account before activity tracking does.
        QObject::connect(&session->account(), &SessionAccount::signedIn, &notes, [this] { notes.syncPendingNotes(); });
        wiring = std::make_unique<ActivityWiring>(*session, notes, sources);
    }
    void TearDown() override
    {
        // The loops end before the session and the clock go; the wiring outlives the session, as in the program
        // the session never calls its link while it ends.
        wiring->service().disableTracking();
        notes.openGate();
        // The token lives in the test program's one keyring: the next test begins signed out.
        runTask(session->account().signOut());
        settle();
        ApplicationWiringTest::TearDown();
        wiring.reset();
    }

    void giveConsent(bool consent)
    {
        SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, true);
        SettingsStore::setValue(SettingsKeys::activityTrackingConsentCompleted, consent);
    }
    void signIn()
    {
        SettingsStore::setValue(SettingsKeys::connectPendingState, QString::fromLatin1(pendingState));
        runTask(session->account().completeConnect(QUrl(QStringLiteral("veskassistant://connect?code=one-time&state=")
                                              + QString::fromLatin1(pendingState))));
        ASSERT_TRUE(session->account().isSignedIn());
        settle();
    }
    // Poll intervals pass on the test's clock until the main window has a sample, or a minute of them.
    bool sampleArrives()
    {
        for (int tick = 0; tick < 4 && !wiring->state().lastSample(); ++tick) {
            waitUntil([&] { return wiring->state().lastSample().has_value(); }, 2s);
            advance(15s);
        }
        return wiring->state().lastSample().has_value();
    }
    int activityUploads() const
    {
        int count = 0;
        for (const test::RecordedRequest& request : web.requests())
            count += request.path == QLatin1String(VeskRecorderEndpoints::activity);
        return count;
    }

    test::FakeWebService web;
    GatedNoteQueue notes;
    std::unique_ptr<ActivityWiring> wiring;
};

TEST_F(ActivityWiringTest, SignInStartsConsentedTrackingAndTheWindowAndTrayFollow)
{
    giveConsent(true);
    // The one state the main window and the tray icon read.
    EXPECT_FALSE(wiring->state().isTrackingActive());
    QSignalSpy stateChanges(&wiring->state(), &ActivityTrackingState::changed);

    signIn();
    ASSERT_TRUE(waitUntil([&] { return wiring->state().isTrackingActive(); })) << "sign-in did not start tracking";
    EXPECT_TRUE(wiring->service().isTrackingActive());
    EXPECT_GE(stateChanges.count(), 1);

    // The activity pane's latest sample is what the desktop showed.
    ASSERT_TRUE(sampleArrives()) << "no sample reached the main window";
    const ActivitySample sample = *wiring->state().lastSample();
    EXPECT_EQ(sample.appName, QStringLiteral("Terminal"));
    EXPECT_EQ(sample.windowTitle, QStringLiteral("build log"));
    EXPECT_FALSE(sample.domain);
    EXPECT_TRUE(sample.capturedAt.isValid());

    // The background start's upload reaches the service with the signed-in token.
    session->account().announceBackgroundServicesStarted();
    ASSERT_TRUE(waitUntil([&] { return activityUploads() >= 1; }));
    const QList<test::RecordedRequest> requests = web.requests();
    const auto upload = std::find_if(requests.crbegin(), requests.crend(), [](const test::RecordedRequest& r) {
        return r.path == QLatin1String(VeskRecorderEndpoints::activity);
    });
    EXPECT_EQ(upload->header("authorization"), "Bearer " + signedInToken.toUtf8());
    EXPECT_TRUE(upload->body.contains("Terminal")) << upload->body.toStdString();
}

TEST_F(ActivityWiringTest, SignOutStopsTrackingAndAsksTheNextAccountForConsent)
{
    giveConsent(true);
    signIn();
    ASSERT_TRUE(waitUntil([&] { return wiring->state().isTrackingActive(); }));
    QSignalSpy windowChanges(&wiring->state(), &ActivityTrackingState::changed);

    runTask(session->account().signOut());
    settle();
    EXPECT_FALSE(session->account().isSignedIn());
    EXPECT_FALSE(wiring->state().isTrackingActive());
    EXPECT_FALSE(wiring->service().isTrackingActive());
    EXPECT_FALSE(wiring->service().isRunning());
    EXPECT_GE(windowChanges.count(), 1);
    EXPECT_FALSE(SettingsStore::boolValue(SettingsKeys::activityTrackingConsentCompleted, true));
    EXPECT_FALSE(SettingsStore::boolValue(SettingsKeys::activityTrackingEnabled, true));
}

TEST_F(ActivityWiringTest, WithoutConsentASignInNeitherTracksNorUploads)
{
    giveConsent(false);
    signIn();
    advance(15s);
    advance(15s);
    EXPECT_FALSE(wiring->state().isTrackingActive());
    EXPECT_FALSE(wiring->service().isRunning());
    EXPECT_FALSE(wiring->state().lastSample());
    EXPECT_EQ(activityUploads(), 0);
}

TEST_F(ActivityWiringTest, AStoredSignInAtStartTracksOnceTheBackgroundStartBegins)
{
    giveConsent(true);
    signIn();
    wiring->service().stop();
    settle();
    // What the application does after its own start-up.
    session->account().announceBackgroundServicesStarted();
    ASSERT_TRUE(waitUntil([&] { return wiring->state().isTrackingActive(); }));
    EXPECT_TRUE(sampleArrives());
}

// After a sign-in the activity's follow-ups (the upload, then tracking following the account's choice) wait until
// the notes queued while signed out have gone up. While the notes' upload lasts, the test gives them every chance
// to run too early: it waits for what must not happen, far longer than an upload round takes when it does happen.
TEST_F(ActivityWiringTest, ASignInsFollowUpsWaitForTheNotesUpload)
{
    constexpr auto tooEarlyWindow = 5s;
    giveConsent(true);
    notes.closeGate();
    signIn();
    ASSERT_TRUE(notes.isSyncing()) << "the sign-in did not start the notes' upload";
    EXPECT_FALSE(waitUntil([&] { return wiring->state().isTrackingActive(); }, tooEarlyWindow))
        << "tracking followed the account before the notes went up";
    notes.openGate();
    EXPECT_TRUE(waitUntil([&] { return wiring->state().isTrackingActive(); }))
        << "tracking did not follow the account once the notes had gone up";
}

// The background start waits for no upload of the notes: the blocks go up while the notes' still runs.
TEST_F(ActivityWiringTest, TheBackgroundStartsUploadDoesNotWaitForTheNotes)
{
    giveConsent(true);
    signIn();
    ASSERT_TRUE(waitUntil([&] { return wiring->state().isTrackingActive(); }));
    ASSERT_TRUE(sampleArrives());
    const int before = activityUploads();
    notes.closeGate();
    QCoro::Task<> notesUpload = notes.syncPendingNotes();
    ASSERT_TRUE(notes.isSyncing());
    session->account().announceBackgroundServicesStarted();
    EXPECT_TRUE(waitUntil([&] { return activityUploads() > before; })) << "the blocks waited for the notes";
    EXPECT_TRUE(notes.isSyncing());
    notes.openGate();
    runTask(std::move(notesUpload));
}

// The first widget of that type and name shown in `root` after the pending rebuilds; null when none is.
template <typename T = QWidget>
T* shownIn(QWidget* root, const QString& name)
{
    settle();
    for (T* widget : root->findChildren<T*>(name))
        if (widget->isVisibleTo(root))
            return widget;
    return nullptr;
}

bool showsText(QWidget* root, const QString& text)
{
    settle();
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && label->text() == text)
            return true;
    return false;
}

TEST_F(ActivityWiringTest, TheSettingsFormAndTheActivityPaneShowOneServiceAndFollowTheSignIn)
{
    giveConsent(false);
    SettingsStore::setValue(SettingsKeys::activityTrackingEnabled, false);
    int accessibilitySwitches = 0;
    const std::function<QWidget*()> sections = ActivitySettingsWiring::sectionMaker(
        wiring->service(), *session, [&accessibilitySwitches]() -> QCoro::Task<bool> {
            ++accessibilitySwitches;
            co_return true;
        });
    SettingsServices services;
    services.session = session.get();
    services.dictation = &rig->service;
    services.activitySettings = sections;
    SettingsView settings(services, true);
    settings.resize(700, 1600);
    settings.show();
    // The main window's panes make the pane's section with the same wiring as the settings form.
    class ActivitySections final : public MainWindowPanes {
    public:
        explicit ActivitySections(std::function<QWidget*()> make) : m_make(std::move(make)) {}
        QWidget* activitySettings() override { return m_make(); }

    private:
        std::function<QWidget*()> m_make;
    } panes(sections);
    ActivityPane pane(wiring->state(), panes);
    pane.resize(700, 1400);
    pane.show();
    settle();
    QWidget* inSettings = settings.section(QStringLiteral("activity"));
    ASSERT_NE(inSettings, nullptr) << "the settings form has no activity section";
    auto* inPane = pane.findChild<ActivitySettingsSection*>();
    ASSERT_NE(inPane, nullptr) << "the activity pane has no settings section";
    ASSERT_NE(static_cast<QWidget*>(inPane), inSettings);

    // Signed out: both offer the review, disabled; the session's sign-in enables it in both.
    for (QWidget* section : {inSettings, static_cast<QWidget*>(inPane)}) {
        QWidget* review = shownIn(section, QStringLiteral("review"));
        ASSERT_NE(review, nullptr);
        EXPECT_FALSE(review->isEnabled());
    }
    signIn();
    for (QWidget* section : {inSettings, static_cast<QWidget*>(inPane)})
        EXPECT_TRUE(shownIn(section, QStringLiteral("review"))->isEnabled());

    // The review opened from the settings form is the one sheet; tracking on there shows in the pane as well.
    QTest::mouseClick(shownIn<QPushButton>(inSettings, QStringLiteral("review")), Qt::LeftButton);
    settle();
    QDialog* sheet = ActivityConsentSheet::of(wiring->service()).dialog();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(settings.findChildren<QDialog*>().size() + pane.findChildren<QDialog*>().size(), 1);
    auto* consent = sheet->findChild<ActivityTrackingConsentView*>();
    consent->enableSwitch()->setChecked(true);
    QTest::mouseClick(consent->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return wiring->service().isRunning(); })) << "Continue did not start tracking";
    const QString active = QStringLiteral("Tracking active \u2014 small green dot on the tray icon");
    for (QWidget* section : {inSettings, static_cast<QWidget*>(inPane)}) {
        auto* tracking = shownIn<QCheckBox>(section, QStringLiteral("trackingEnabled"));
        ASSERT_NE(tracking, nullptr);
        EXPECT_TRUE(tracking->isChecked());
        EXPECT_TRUE(showsText(section, active));
    }

    // Paused in the pane, the settings form says so; a sign-out turns both back to the review.
    shownIn<QCheckBox>(inPane, QStringLiteral("trackingPaused"))->click();
    settle();
    EXPECT_TRUE(showsText(inSettings, QStringLiteral("Tracking paused")));
    runTask(session->account().signOut());
    settle();
    for (QWidget* section : {inSettings, static_cast<QWidget*>(inPane)}) {
        QWidget* review = shownIn(section, QStringLiteral("review"));
        ASSERT_NE(review, nullptr);
        EXPECT_FALSE(review->isEnabled());
    }
}

TEST(SessionActivityAccessIdentity, OneAccountOneIdentityAndNoTokenInIt)
{
    const VeskAPICredentials alice{QStringLiteral("https://vesk.example"), QStringLiteral("vesk_alice")};
    const QString identity = SessionActivityAccess::identityOf(alice);
    struct Row {
        const char* name;
        VeskAPICredentials credentials;
        bool same;
    };
    const Row rows[] = {
        {"same address and token", alice, true},
        {"trailing slash and host case", {QStringLiteral("https://VESK.example/"), QStringLiteral("vesk_alice")}, true},
        {"blanks around the token", {alice.baseURL, QStringLiteral(" vesk_alice\n")}, true},
        {"another token", {alice.baseURL, QStringLiteral("vesk_bob")}, false},
        {"another service", {QStringLiteral("https://other.example"), alice.token}, false},
        {"another port", {QStringLiteral("https://vesk.example:8443"), alice.token}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SessionActivityAccess::identityOf(row.credentials) == identity, row.same) << row.name;
    EXPECT_EQ(identity.size(), 32);
    EXPECT_FALSE(identity.contains(QStringLiteral("alice")));
}

}  // namespace
