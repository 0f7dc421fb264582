// The activity settings section over a real tracking service on fake desktop channels: what each block shows for
// the service's state, what the switches and buttons do to the settings and the service, the exclusions as the
// next capture sees them, and the consent sheet.
#include "ActivitySettingsTestFixture.h"
#include "Artefacts.h"
#include "QtPrinters.h"
#include "WidgetFit.h"
#include "activity/ActivityExclusions.h"
#include "activity/BrowserAutomationTexts.h"
#include "activity/desktop/AccessibleBrowserTabDetector.h"
#include "activity/views/ActivityConsentSheet.h"
#include "activity/views/ActivityTrackingConsentView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace vesk::test {
namespace {

using FrontmostApp = ActivityFrontmostAppSampler::FrontmostApp;

const FrontmostApp terminalApp{QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal"), 41};
const FrontmostApp slackApp{QStringLiteral("Slack"), QStringLiteral("com.tinyspeck.slackmacgap"), 42};
const FrontmostApp chromeApp{QStringLiteral("Google Chrome"), QStringLiteral("com.google.Chrome"), 43};
const FrontmostApp firefoxApp{QStringLiteral("Firefox"), QStringLiteral("org.mozilla.firefox"), 44};
const QString reviewText = QStringLiteral("Activity tracking is off until you review what is captured and opt in.");
const QString waylandSentence =
    QStringLiteral("On Wayland this desktop does not tell other applications which window is in front.");

ActivityPermissionProbe::Result workingProbe()
{
    ActivityPermissionProbe::Result result;
    result.accessibilityTrusted = true;
    result.accessibilityReadWorks = true;
    result.accessibilityProbeApp = QStringLiteral("Slack");
    result.systemEventsWorks = true;
    result.chromeAutomationWorks = true;
    return result;
}

TEST_F(ActivitySettingsTest, EachStateShowsItsControlsAndOnlyThose)
{
    struct Case {
        const char* name;
        bool consent, enabled, paused, signedIn;
        QStringList shownTexts, hiddenTexts;
        QStringList enabledButtons, disabledButtons, absentWidgets;
    };
    const QString active = QStringLiteral("Tracking active \u2014 small green dot on the tray icon");
    const QString paused = QStringLiteral("Tracking paused");
    const Case cases[] = {
        {"no consent yet, signed in", false, false, false, true, {reviewText}, {active}, {"review"}, {},
         {"trackingEnabled", "trackingPaused", "excludedDomains"}},
        {"no consent yet, signed out", false, true, false, false, {reviewText}, {}, {}, {"review"}, {"trackingEnabled"}},
        {"consented, switched off", true, false, false, true, {}, {reviewText, active, paused}, {"trackingEnabled"}, {},
         {"review", "trackingPaused", "captureFullURLs", "permissionsHelp", "excludedDomains", "testCapture",
          "uploadNow"}},
        {"running", true, true, false, true, {active}, {reviewText, paused}, {"testCapture", "retryBrowserCapture"},
         {"uploadNow"}, {"review"}},
        {"paused", true, true, true, true, {paused}, {active}, {"trackingEnabled"},
         {"testCapture", "retryBrowserCapture"}, {}},
        // Enabled but not running while signed out: no status line, and nothing that needs an account.
        {"signed out", true, true, false, false, {}, {active, paused}, {}, {"trackingEnabled", "testCapture", "uploadNow"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(SettingsKeys::activityTrackingConsentCompleted, c.consent);
        store(SettingsKeys::activityTrackingEnabled, c.enabled);
        store(SettingsKeys::activityTrackingPaused, c.paused);
        session.signedIn = c.signedIn;
        ActivitySettingsSection& section = open();
        for (const QString& text : c.shownTexts)
            EXPECT_TRUE(shownTexts(&section).contains(text)) << text.toStdString();
        for (const QString& text : c.hiddenTexts)
            EXPECT_FALSE(shownTexts(&section).contains(text)) << text.toStdString();
        for (const QString& name : c.enabledButtons) {
            QWidget* widget = shown(&section, name);
            ASSERT_NE(widget, nullptr) << name.toStdString();
            EXPECT_TRUE(widget->isEnabled()) << name.toStdString();
        }
        for (const QString& name : c.disabledButtons) {
            QWidget* widget = shown(&section, name);
            ASSERT_NE(widget, nullptr) << name.toStdString();
            EXPECT_FALSE(widget->isEnabled()) << name.toStdString();
        }
        for (const QString& name : c.absentWidgets)
            EXPECT_EQ(shown(&section, name), nullptr) << name.toStdString();
        sections.clear();
        service->disableTracking();
    }
}

// The footer's "enabled above" points at the full-URL switch: while that switch is not shown (no consent yet,
// tracking off) the footer names the switch instead, and the switch, when shown, does sit above the footer.
TEST_F(ActivitySettingsTest, TheFooterPointsAboveOnlyWhenTheFullURLSwitchIsThere)
{
    const QString above = QStringLiteral("(full URL only if enabled above)");
    const QString named = QStringLiteral("(full URL only if \"Capture full browser URLs\" is on)");
    const struct {
        const char* name;
        bool consent, enabled;
        bool switchShown;
    } cases[] = {
        {"no consent yet", false, false, false},
        {"consented, switched off", true, false, false},
        {"tracking on", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(SettingsKeys::activityTrackingConsentCompleted, c.consent);
        store(SettingsKeys::activityTrackingEnabled, c.enabled);
        ActivitySettingsSection& section = open();
        QLabel* footer = shown<QLabel>(&section, QStringLiteral("sectionFooter"));
        ASSERT_NE(footer, nullptr);
        auto* urlSwitch = shown<QCheckBox>(&section, QStringLiteral("captureFullURLs"));
        EXPECT_EQ(urlSwitch != nullptr, c.switchShown);
        EXPECT_EQ(footer->text().contains(above), c.switchShown) << footer->text().toStdString();
        EXPECT_EQ(footer->text().contains(named), !c.switchShown) << footer->text().toStdString();
        if (urlSwitch) {
            EXPECT_LT(urlSwitch->mapTo(&section, QPoint()).y(), footer->mapTo(&section, QPoint()).y());
        }
        if (!c.consent) {
            section.resize(640, std::max(section.heightForWidth(640), section.minimumSizeHint().height()));
            settle();
            saveArtefact(section, QStringLiteral("walk"), QStringLiteral("activity-footer-before-consent"));
        }
        sections.clear();
        service->disableTracking();
    }
    // Switching tracking on in a shown section brings the switch and the pointing footer together.
    consentGiven(false);
    ActivitySettingsSection& section = open();
    store(SettingsKeys::activityTrackingEnabled, true);
    section.reloadTrackingSwitches();
    EXPECT_TRUE(waitUntil([&] {
        QLabel* footer = shown<QLabel>(&section, QStringLiteral("sectionFooter"));
        return footer && footer->text().contains(above);
    }));
}

TEST_F(ActivitySettingsTest, UploadStateBacklogAndLastUploadFollowTheService)
{
    consentGiven(true);
    ActivitySettingsSection& section = open();
    auto* upload = shown<QPushButton>(&section, QStringLiteral("uploadNow"));
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->text(), "Upload now");
    EXPECT_FALSE(upload->isEnabled()) << "nothing is waiting";
    EXPECT_EQ(shown(&section, QStringLiteral("backlog")), nullptr);

    capture(terminalApp);
    EXPECT_TRUE(shownTexts(&section).contains("1 block(s) waiting to upload."));
    upload = shown<QPushButton>(&section, QStringLiteral("uploadNow"));
    ASSERT_TRUE(upload->isEnabled());

    // The label follows the service's flag, whoever sets it.
    service->setUploading(true);
    upload = shown<QPushButton>(&section, QStringLiteral("uploadNow"));
    EXPECT_EQ(upload->text(), "Uploading\u2026");
    EXPECT_FALSE(upload->isEnabled());
    service->setUploading(false);

    // The button's upload raises the flag for as long as it runs, and the backlog goes once the service took it.
    QSignalSpy flag(service.get(), &ActivityTrackingService::isUploadingChanged);
    QTest::mouseClick(shown<QPushButton>(&section, QStringLiteral("uploadNow")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return flag.count() == 2; })) << "the upload did not end";
    EXPECT_FALSE(service->isUploading());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(shown(&section, QStringLiteral("backlog")), nullptr);
    EXPECT_TRUE(showsTextContaining(&section, QStringLiteral("Last upload: ")));
    EXPECT_FALSE(shown<QPushButton>(&section, QStringLiteral("uploadNow"))->isEnabled());

    // A refused upload is said in red, with the service's reason.
    capture(slackApp);
    server.respondOnce("POST", VeskRecorderEndpoints::activity, ScriptedResponse::json(500, R"({"error":"down"})"));
    runTask(service->uploadNow());
    EXPECT_TRUE(showsTextContaining(&section, QStringLiteral("Last upload failed: ")));
}

// The section follows the service in place: a focused button is the same widget, and keeps the focus, through new
// samples, a backlog and an upload state, while the rows under it change.
TEST_F(ActivitySettingsTest, AFocusedButtonKeepsTheFocusThroughNewSamplesAndUploads)
{
    consentGiven(true);
    ActivitySettingsSection& section = open();
    QApplication::setActiveWindow(&section);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&section));
    auto* test = shown<QPushButton>(&section, QStringLiteral("testCapture"));
    ASSERT_NE(test, nullptr);
    test->setFocus();
    ASSERT_TRUE(test->hasFocus());

    capture(slackApp);
    capture(terminalApp);
    service->setUploading(true);
    service->setUploading(false);
    settle();
    EXPECT_EQ(shown<QPushButton>(&section, QStringLiteral("testCapture")), test) << "the button was made again";
    EXPECT_TRUE(test->hasFocus());
    EXPECT_TRUE(shownTexts(shown(&section, QStringLiteral("lastCapture"))).contains("App: Terminal"));
    EXPECT_NE(shown(&section, QStringLiteral("backlog")), nullptr);
}

TEST_F(ActivitySettingsTest, PermissionBlocksFollowTheProbe)
{
    struct Case {
        const char* name;
        std::function<void(ActivityPermissionProbe::Result&)> change;
        bool automationHelp;
        QStringList shownTexts;
        QStringList hiddenParts;
    };
    const QString on = QStringLiteral("Accessibility is on \u2014 window titles should work after quit + relaunch");
    const QString off = QStringLiteral("Accessibility is still off.");
    const Case cases[] = {
        {"everything readable", [](auto&) {}, false, {on}, {off, "cannot read the window titles"}},
        {"accessibility off", [](auto& r) { r.accessibilityTrusted = false; r.accessibilityReadWorks = false; }, false,
         {}, {on, "cannot read the window titles"}},
        {"titles unreadable although accessibility is on", [](auto& r) { r.accessibilityReadWorks = false; }, false,
         {on}, {}},
        // A Wayland session: the window list says why it cannot be read, in the permission rows and the help.
        {"wayland", [&](auto& r) { r.systemEventsWorks = false; r.systemEventsError = waylandSentence; }, true,
         {on, waylandSentence}, {}},
        {"chrome pages unreadable",
         [](auto& r) {
             r.chromeAutomationWorks = false;
             r.chromeAutomationError = AccessibleBrowserTabDetector::notOnBusText(QStringLiteral("com.google.Chrome"));
         },
         true, {AccessibleBrowserTabDetector::notOnBusText(QStringLiteral("com.google.Chrome"))}, {}},
    };
    consentGiven(true);
    ActivitySettingsSection& section = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe->result = workingProbe();
        c.change(probe->result);
        runTask(service->runPermissionProbe());
        for (const QString& text : c.shownTexts)
            EXPECT_TRUE(shownTexts(&section).contains(text)) << text.toStdString();
        for (const QString& part : c.hiddenParts)
            EXPECT_FALSE(showsTextContaining(&section, part)) << part.toStdString();
        EXPECT_EQ(shown(&section, QStringLiteral("automationHelp")) != nullptr, c.automationHelp);
        EXPECT_EQ(shown(&section, QStringLiteral("accessibilityWarning")) != nullptr,
                  c.name == std::string("titles unreadable although accessibility is on"));
        QWidget* windowList = shown(&section, QStringLiteral("windowListRow"));
        ASSERT_NE(windowList, nullptr);
        EXPECT_EQ(windowList->findChild<QLabel*>(QStringLiteral("status"))->text(),
                  probe->result.systemEventsWorks ? QStringLiteral("\u2714") : QStringLiteral("\u2716"));
    }
    // Nothing here ever speaks of the other desktop's automation grants.
    EXPECT_FALSE(showsTextContaining(&section, QStringLiteral("tccutil")));
    EXPECT_FALSE(showsTextContaining(&section, QStringLiteral("10004")));
}

// With tracking on, the permission rows and their explanations take the card's width and the height their wrapped
// lines need, before the probe answers and after, at the width the main window gives the section and wider.
TEST_F(ActivitySettingsTest, WithTrackingOnThePermissionRowsFitTheirWrappedText)
{
    consentGiven(true);
    ActivitySettingsSection& section = open();
    const auto fitsAt = [&section](int width, const char* state) {
        SCOPED_TRACE(state);
        SCOPED_TRACE(width);
        section.resize(width, std::max(section.heightForWidth(width), section.minimumSizeHint().height()));
        settle();
        for (const char* row : {"accessibilityRow", "windowListRow", "browserPagesRow"}) {
            QWidget* shownRow = shown(&section, QString::fromLatin1(row));
            ASSERT_NE(shownRow, nullptr) << row;
            // The row reaches across the card rather than wrapping in a narrow column at its left.
            EXPECT_GT(shownRow->findChild<QLabel*>(QStringLiteral("detail"))->width(), width / 2) << row;
        }
        const QStringList faults = widgetsThatDoNotFit(section);
        EXPECT_TRUE(faults.isEmpty()) << fitReport(faults).toStdString();
    };
    // 860 wide less the sidebar and the pane's margins, then a wide window.
    constexpr int kDefaultWindowSectionWidth = 600;
    constexpr int kWideWindowSectionWidth = 1100;
    for (const int width : {kDefaultWindowSectionWidth, kWideWindowSectionWidth})
        fitsAt(width, "before the probe answers");
    probe->result = workingProbe();
    runTask(service->runPermissionProbe());
    for (const int width : {kDefaultWindowSectionWidth, kWideWindowSectionWidth})
        fitsAt(width, "after the probe answered");
    saveArtefact(section, QStringLiteral("activity"), QStringLiteral("permission-rows-tracking-on"));
}

TEST_F(ActivitySettingsTest, SwitchingAccessibilityOnRunsTheProbeAgainAndTheBlockFollows)
{
    consentGiven(true);
    probe->result = workingProbe();
    probe->result.accessibilityTrusted = false;
    ActivitySettingsSection& section = open();
    ASSERT_TRUE(waitUntil([&] { return shown(&section, QStringLiteral("switchOnAccessibility")) != nullptr; }));
    const int runsBefore = probe->runs;
    probe->result.accessibilityTrusted = true;
    QTest::mouseClick(shown<QPushButton>(&section, QStringLiteral("switchOnAccessibility")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown(&section, QStringLiteral("accessibilityOn")) != nullptr; }));
    EXPECT_EQ(accessibility.switches, 1);
    EXPECT_GT(probe->runs, runsBefore);
    EXPECT_EQ(shown(&section, QStringLiteral("switchOnAccessibility")), nullptr);
}

TEST_F(ActivitySettingsTest, TheLastCaptureSaysWhatTheSampleHasAndWhatIsMissing)
{
    struct Case {
        const char* name;
        FrontmostApp app;
        QString title;
        BrowserTabDetector::Result tab;
        bool fullURLs;
        QStringList lines;
        QStringList absentParts;
    };
    const QString chromeRefusal = AccessibleBrowserTabDetector::notOnBusText(chromeApp.bundleID);
    const BrowserTabDetector::Tab page{QStringLiteral("https://docs.example.com/a?b"), QStringLiteral("Docs"),
                                       QStringLiteral("docs.example.com")};
    const QString notUploaded =
        QStringLiteral("Full URL captured locally; enable \u201CCapture full browser URLs\u201D to upload it.");
    const Case cases[] = {
        {"a window title", slackApp, QStringLiteral("#general"), {}, false,
         {"App: Slack", "Window: #general"}, {"Window title not captured", "Browser channel"}},
        {"only the application's name", terminalApp, QStringLiteral("Terminal"), {}, false,
         {"App: Terminal", "Window title not captured \u2014 only app name available."}, {"Window: "}},
        {"a tab, full URLs off", chromeApp, QStringLiteral("Docs - Google Chrome"), {page, std::nullopt}, false,
         {"Browser channel: Google Chrome", "Domain: docs.example.com", "Title: Docs", notUploaded},
         {"URL: ", "No domain captured"}},
        {"a tab, full URLs on", chromeApp, QStringLiteral("Docs - Google Chrome"), {page, std::nullopt}, true,
         {"URL: https://docs.example.com/a?b"}, {"Full URL captured locally"}},
        {"a browser off the accessibility bus", chromeApp, QStringLiteral("Docs - Google Chrome"),
         {std::nullopt, chromeRefusal}, false,
         {"No domain captured for this browser tab.", BrowserAutomationTexts::automationGuidance(chromeApp.bundleID),
          "Last browser read failed: " + chromeRefusal},
         {}},
        {"a page that is not a web page", chromeApp, QStringLiteral("Settings - Google Chrome"),
         {std::nullopt, AccessibleBrowserTabDetector::notHttpText}, false,
         {"No domain captured for this browser tab."}, {"Detected browser"}},
    };
    consentGiven(true);
    ActivitySettingsSection& section = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(SettingsKeys::activityCaptureFullURLs, c.fullURLs);
        titles->title = c.title;
        tabs->result = c.tab;
        capture(c.app);
        QWidget* box = shown(&section, QStringLiteral("lastCapture"));
        ASSERT_NE(box, nullptr);
        const QStringList lines = shownTexts(box);
        for (const QString& line : c.lines) {
            if (line.startsWith("Last browser read failed"))
                EXPECT_TRUE(shownTexts(&section).contains(line));
            else
                EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in " << lines.join(" | ").toStdString();
        }
        for (const QString& part : c.absentParts)
            EXPECT_FALSE(lines.join('\n').contains(part)) << part.toStdString();
    }
    // A stored browser error is shown only under a sample of a browser.
    capture(slackApp);
    EXPECT_FALSE(showsTextContaining(&section, QStringLiteral("Last browser read failed")));
}

TEST_F(ActivitySettingsTest, TheSwitchesActThroughTheServiceAndShowWhatWasStored)
{
    consentGiven(true);
    ActivitySettingsSection& section = open();
    ASSERT_TRUE(waitUntil([&] { return service->isRunning(); })) << "appearing did not apply the tracking state";

    shown<QCheckBox>(&section, QStringLiteral("trackingPaused"))->click();
    settle();
    EXPECT_TRUE(stored(SettingsKeys::activityTrackingPaused));
    EXPECT_FALSE(service->isRunning());
    EXPECT_TRUE(shownTexts(&section).contains("Tracking paused"));

    // Switching off while paused clears the pause too; switching on again starts unpaused.
    shown<QCheckBox>(&section, QStringLiteral("trackingEnabled"))->click();
    settle();
    EXPECT_FALSE(stored(SettingsKeys::activityTrackingEnabled));
    EXPECT_FALSE(stored(SettingsKeys::activityTrackingPaused));
    EXPECT_EQ(shown(&section, QStringLiteral("trackingPaused")), nullptr);
    shown<QCheckBox>(&section, QStringLiteral("trackingEnabled"))->click();
    settle();
    EXPECT_TRUE(stored(SettingsKeys::activityTrackingEnabled));
    EXPECT_TRUE(service->isRunning());
    EXPECT_FALSE(shown<QCheckBox>(&section, QStringLiteral("trackingPaused"))->isChecked());

    // Full URLs are a setting of the upload; the loops keep running.
    shown<QCheckBox>(&section, QStringLiteral("captureFullURLs"))->click();
    settle();
    EXPECT_TRUE(stored(SettingsKeys::activityCaptureFullURLs));
    EXPECT_TRUE(service->isRunning());

    // Paused, then switched off by a sign-out while the section is open: the section shows what the service
    // stored rather than the switches it last set, so nothing offers to un-pause a tracking that is off.
    shown<QCheckBox>(&section, QStringLiteral("trackingPaused"))->click();
    settle();
    service->handleSignedOut();
    settle();
    EXPECT_EQ(shown(&section, QStringLiteral("trackingPaused")), nullptr);
    EXPECT_TRUE(shownTexts(&section).contains(reviewText)) << "the next account is asked for consent again";
}

TEST_F(ActivitySettingsTest, RetryForgetsTheRefusalOfTheBrowserItRetries)
{
    struct Case {
        const char* name;
        std::optional<FrontmostApp> lastSample;
        QString forgotten, kept;
    };
    const Case cases[] = {
        {"the last sample came from Firefox", firefoxApp, firefoxApp.bundleID, chromeApp.bundleID},
        {"the last sample came from no browser", slackApp, chromeApp.bundleID, firefoxApp.bundleID},
    };
    consentGiven(true);
    tabs->browsers.insert(firefoxApp.bundleID, QStringLiteral("Mozilla Firefox"));
    ActivitySettingsSection& section = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture(*c.lastSample);
        failures->failures = {{chromeApp.bundleID, QStringLiteral("refused")},
                              {firefoxApp.bundleID, QStringLiteral("refused")}};
        const int probes = probe->runs;
        QTest::mouseClick(shown<QPushButton>(&section, QStringLiteral("retryBrowserCapture")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return probe->runs > probes; })) << "no test capture followed";
        EXPECT_FALSE(failures->failures.contains(c.forgotten));
        EXPECT_TRUE(failures->failures.contains(c.kept));
    }
}

TEST_F(ActivitySettingsTest, ExcludedAppsComeFromTheDesktopAndTheNextCaptureLeavesThemOut)
{
    consentGiven(true);
    frontmost->running = {slackApp, terminalApp, FrontmostApp{QStringLiteral("Vesk Assistant"), frontmost->own, 1}};
    ActivitySettingsSection& section = open();
    EXPECT_TRUE(shownTexts(&section).contains("No apps excluded."));

    QTest::mouseClick(shown<QPushButton>(&section, QStringLiteral("addApp")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return section.appPicker() != nullptr; })) << "the picker did not open";
    QStringList rows;
    for (QAction* action : section.appPicker()->actions())
        rows.append(action->text());
    EXPECT_EQ(rows, (QStringList{"Slack", "Terminal"})) << "this program is never offered";
    section.appPicker()->actions().at(0)->trigger();
    settle();
    EXPECT_EQ(section.appPicker(), nullptr) << "choosing a row closes the picker";
    EXPECT_EQ(SettingsStore::stringListValue(SettingsKeys::activityExcludedBundleIDs),
              QStringList{slackApp.bundleID});
    QWidget* row = shown(&section, QStringLiteral("excluded:") + slackApp.bundleID);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("name"))->text(), "Slack");

    // An excluded application that is already listed cannot be chosen twice.
    QTest::mouseClick(shown<QPushButton>(&section, QStringLiteral("addApp")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return section.appPicker() != nullptr; }));
    EXPECT_FALSE(section.appPicker()->actions().at(0)->isEnabled());
    EXPECT_TRUE(section.appPicker()->actions().at(1)->isEnabled());
    section.appPicker()->close();
    settle();

    capture(terminalApp);
    ASSERT_TRUE(service->lastSample());
    capture(slackApp);
    EXPECT_EQ(service->lastSample()->bundleID, terminalApp.bundleID) << "the excluded application was recorded";

    row = shown(&section, QStringLiteral("excluded:") + slackApp.bundleID);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("remove")), Qt::LeftButton);
    settle();
    EXPECT_EQ(SettingsStore::stringListValue(SettingsKeys::activityExcludedBundleIDs).value_or(QStringList()),
              QStringList());
    EXPECT_TRUE(shownTexts(&section).contains("No apps excluded."));
    capture(slackApp);
    EXPECT_EQ(service->lastSample()->bundleID, slackApp.bundleID) << "a removed exclusion still held";
}

TEST_F(ActivitySettingsTest, ExcludedDomainsAreStoredAsTypedLinesAndTheNextCaptureSkipsThem)
{
    consentGiven(true);
    ActivitySettingsSection& section = open();
    QPlainTextEdit* editor = section.excludedDomainsEditor();
    ASSERT_TRUE(editor->isVisibleTo(&section));
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("  News.Example.com"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(SettingsStore::stringListValue(SettingsKeys::activityExcludedDomains),
              QStringList{"news.example.com"});
    EXPECT_EQ(editor->toPlainText(), "  News.Example.com\n\n") << "the field keeps what was typed";

    titles->title = QStringLiteral("Front page - Google Chrome");
    tabs->result = {BrowserTabDetector::Tab{QStringLiteral("https://www.news.example.com/"), QStringLiteral("Front"),
                                            QStringLiteral("www.news.example.com")},
                    std::nullopt};
    capture(chromeApp);
    EXPECT_FALSE(service->lastSample()) << "a tab of an excluded domain was recorded";

    // Removing the line lets the next capture record the site.
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(SettingsStore::stringListValue(SettingsKeys::activityExcludedDomains).value_or(QStringList()),
              QStringList());
    capture(chromeApp);
    ASSERT_TRUE(service->lastSample());
    EXPECT_EQ(service->lastSample()->domain, "www.news.example.com");

    // The editor shows the stored list one per line each time the section comes on screen.
    section.hide();
    ActivityExclusions::storeDomains({"a.example", "b.example"});
    section.show();
    settle();
    EXPECT_EQ(editor->toPlainText(), "a.example\nb.example");
}

TEST(ActivityExclusions, DomainLinesAreTrimmedLowercasedAndSplitAtEveryLineBreak)
{
    struct Case {
        const char* name;
        QString text;
        QStringList stored;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"blank lines and spaces", "\n   \n\t\n", {}},
        {"upper case and padding", "  Example.COM \nnews.example.org", {"example.com", "news.example.org"}},
        {"duplicates stay", "a.example\na.example", {"a.example", "a.example"}},
        {"scheme and path stay", "HTTPS://Example.com/Path", {"https://example.com/path"}},
        {"carriage returns alone", "a.example\rb.example\r\nc.example", {"a.example", "b.example", "c.example"}},
        {"line and paragraph separators", QString("a.example") + QChar(0x2028) + "b.example" + QChar(0x2029)
                                              + "c.example" + QChar(0x85) + "d.example" + QChar(0x0B) + "e.example"
                                              + QChar(0x0C) + "f.example",
         {"a.example", "b.example", "c.example", "d.example", "e.example", "f.example"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActivityExclusions::domainsFromText(c.text), c.stored) << c.name;
}

TEST(ActivityExclusions, IdentitiesAreStoredByCodePointAndListedByName)
{
    const QSet<QString> excluded{"org.b", "Org.A", "com.unknown", "org.c"};
    EXPECT_EQ(ActivityExclusions::sortedBundleIDs(excluded), (QStringList{"Org.A", "com.unknown", "org.b", "org.c"}));
    const QList<ActivityRunningAppOption> options{{"org.b", "beta"}, {"Org.A", "Zulu"}, {"org.c", "Alpha"}};
    QStringList names;
    for (const ActivityRunningAppOption& row : ActivityExclusions::excludedAppRows(excluded, options))
        names.append(row.name);
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", "com.unknown", "Zulu"}));
}

TEST_F(ActivitySettingsTest, TwoSectionsFollowOneServiceAndShareOneConsentSheet)
{
    ActivitySettingsSection& first = open();
    ActivitySettingsSection& second = open();
    ASSERT_TRUE(shownTexts(&first).contains(reviewText));
    ASSERT_TRUE(shownTexts(&second).contains(reviewText));

    QTest::mouseClick(shown<QPushButton>(&second, QStringLiteral("review")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(service->showConsentSheet());
    const QList<QDialog*> open = [&] {
        QList<QDialog*> dialogs = first.findChildren<QDialog*>();
        dialogs += second.findChildren<QDialog*>();
        return dialogs;
    }();
    ASSERT_EQ(open.size(), 1) << "each section opened a sheet of its own";
    EXPECT_EQ(open.first(), ActivityConsentSheet::of(*service).dialog());

    // The sheet as it opens: each text has the room it needs, none drawn over another.
    ASSERT_TRUE(waitUntil([&] { return widgetsThatDoNotFit(*open.first()).isEmpty(); }))
        << fitReport(widgetsThatDoNotFit(*open.first())).toStdString();
    saveArtefact(*open.first(), QStringLiteral("walk"), QStringLiteral("activity-consent-sheet"));
    auto* consent = open.first()->findChild<ActivityTrackingConsentView*>();
    consent->enableSwitch()->setChecked(true);
    QTest::mouseClick(consent->continueButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(service->showConsentSheet());
    EXPECT_EQ(ActivityConsentSheet::of(*service).dialog(), nullptr);
    for (ActivitySettingsSection* section : {&first, &second}) {
        EXPECT_FALSE(shownTexts(section).contains(reviewText));
        auto* tracking = shown<QCheckBox>(section, QStringLiteral("trackingEnabled"));
        ASSERT_NE(tracking, nullptr);
        EXPECT_TRUE(tracking->isChecked());
    }

    // A change made in one section reaches the other.
    shown<QCheckBox>(&first, QStringLiteral("trackingPaused"))->click();
    settle();
    EXPECT_TRUE(shownTexts(&second).contains("Tracking paused"));
}

TEST_F(ActivitySettingsTest, TheConsentSheetRecordsTheReviewAndStartsOnlyWhatMayRun)
{
    struct Case {
        const char* name;
        bool storedPause, signedIn, switchOn;
        enum { continueButton, returnKey, notNowButton } answer;
        bool enabled, paused, running;
    };
    const Case cases[] = {
        {"continue with the switch on", false, true, true, Case::continueButton, true, false, true},
        {"continue with the switch off", false, true, false, Case::continueButton, false, false, false},
        {"continue while signed out", false, false, true, Case::continueButton, true, false, false},
        {"continue clears a stored pause", true, true, true, Case::continueButton, true, false, true},
        {"return is continue", false, true, true, Case::returnKey, true, false, true},
        {"not now keeps a stored pause", true, true, true, Case::notNowButton, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(SettingsKeys::activityTrackingConsentCompleted, false);
        store(SettingsKeys::activityTrackingEnabled, false);
        store(SettingsKeys::activityTrackingPaused, c.storedPause);
        session.signedIn = true;
        ActivitySettingsSection& section = open();
        QTest::mouseClick(shown<QPushButton>(&section, QStringLiteral("review")), Qt::LeftButton);
        settle();
        QDialog* dialog = ActivityConsentSheet::of(*service).dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        auto* consent = dialog->findChild<ActivityTrackingConsentView*>();
        ASSERT_NE(consent, nullptr);
        EXPECT_FALSE(consent->enableSwitch()->isChecked()) << "each presentation starts with the switch off";
        signIn.set(c.signedIn);
        consent->enableSwitch()->setChecked(c.switchOn);
        switch (c.answer) {
        case Case::continueButton:
            QTest::mouseClick(consent->continueButton(), Qt::LeftButton);
            break;
        case Case::returnKey:
            QTest::keyClick(consent->enableSwitch(), Qt::Key_Return);
            break;
        case Case::notNowButton:
            QTest::mouseClick(consent->notNowButton(), Qt::LeftButton);
            break;
        }
        settle();
        EXPECT_TRUE(stored(SettingsKeys::activityTrackingConsentCompleted));
        EXPECT_EQ(stored(SettingsKeys::activityTrackingEnabled), c.enabled);
        EXPECT_EQ(stored(SettingsKeys::activityTrackingPaused), c.paused);
        EXPECT_EQ(service->isRunning(), c.running);
        EXPECT_FALSE(service->showConsentSheet());
        EXPECT_EQ(ActivityConsentSheet::of(*service).dialog(), nullptr);
        // The section turns to its switch at once, showing what the sheet stored.
        auto* tracking = shown<QCheckBox>(&section, QStringLiteral("trackingEnabled"));
        ASSERT_NE(tracking, nullptr);
        EXPECT_EQ(tracking->isChecked(), c.enabled);
        sections.clear();
        service->disableTracking();
    }
}

TEST_F(ActivitySettingsTest, AfterNotNowTheSwitchEnablesTrackingWithoutAskingAgain)
{
    ActivitySettingsSection& section = open();
    QTest::mouseClick(shown<QPushButton>(&section, QStringLiteral("review")), Qt::LeftButton);
    settle();
    auto* consent = ActivityConsentSheet::of(*service).dialog()->findChild<ActivityTrackingConsentView*>();
    QTest::mouseClick(consent->notNowButton(), Qt::LeftButton);
    settle();
    QSignalSpy asked(service.get(), &ActivityTrackingService::showConsentSheetChanged);
    shown<QCheckBox>(&section, QStringLiteral("trackingEnabled"))->click();
    settle();
    EXPECT_EQ(asked.count(), 0);
    EXPECT_TRUE(stored(SettingsKeys::activityTrackingEnabled));
    EXPECT_TRUE(service->isRunning());
}

TEST_F(ActivitySettingsTest, TheReviewPromptFollowsTheSignIn)
{
    session.signedIn = false;
    ActivitySettingsSection& section = open();
    ASSERT_FALSE(shown(&section, QStringLiteral("review"))->isEnabled());
    signIn.set(true);
    EXPECT_TRUE(shown(&section, QStringLiteral("review"))->isEnabled());
    signIn.set(false);
    EXPECT_FALSE(shown(&section, QStringLiteral("review"))->isEnabled());
}

TEST(BrowserAutomationTexts, SummaryAndGuidanceNameTheBrowsersOfThisDesktop)
{
    using Status = BrowserAutomationChecker::Status;
    EXPECT_EQ(BrowserAutomationTexts::summaryText(Status{}),
              "Open Google Chrome, Chromium, Brave, Microsoft Edge or Firefox, then click Test capture to verify that "
              "its tabs can be read.");
    EXPECT_EQ(BrowserAutomationTexts::summaryText(Status{{"Firefox", "Chromium"}, {}}),
              "Browser tab detection is available for Firefox, Chromium.");
    const QString blocked = BrowserAutomationTexts::summaryText(Status{{"Firefox"}, {{"Google Chrome", "off the bus"}}});
    EXPECT_TRUE(blocked.startsWith("Browser tabs cannot be read for Google Chrome.")) << blocked.toStdString();
    EXPECT_FALSE(blocked.contains("Automation blocked"));

    const QString chrome = BrowserAutomationTexts::automationGuidance(QStringLiteral("com.google.Chrome"));
    EXPECT_TRUE(chrome.startsWith("Detected browser: Google Chrome (com.google.Chrome)."));
    EXPECT_TRUE(chrome.contains("--force-renderer-accessibility"));
    const QString firefox = BrowserAutomationTexts::automationGuidance(QStringLiteral("org.mozilla.firefox"));
    EXPECT_TRUE(firefox.contains("\u201CFirefox\u201D"));
    EXPECT_FALSE(firefox.contains("--force-renderer-accessibility")) << "Firefox needs only the bus";

    EXPECT_TRUE(BrowserAutomationTexts::isAccessRefusal(
        AccessibleBrowserTabDetector::notOnBusText(QStringLiteral("org.mozilla.firefox"))));
    EXPECT_TRUE(BrowserAutomationTexts::isAccessRefusal(
        AccessibleBrowserTabDetector::noPageText(QStringLiteral("org.chromium.Chromium"))));
    EXPECT_FALSE(BrowserAutomationTexts::isAccessRefusal(AccessibleBrowserTabDetector::notHttpText));
    EXPECT_FALSE(BrowserAutomationTexts::isAccessRefusal(std::nullopt));
}

}  // namespace
}  // namespace vesk::test
