// Activity tracking's desktop channels against the real components: an X server with a window manager and the
// accessibility bus, two windows of our own activated in turn with xdotool, and firefox-esr showing pages this test
// serves on loopback.
#include "AccessibleDesktopSession.h"
#include "EventLoop.h"
#include "FakeWebService.h"
#include "GuiHeartbeat.h"
#include "LineProtocolProcess.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "TestHome.h"
#include "activity/desktop/AccessibleAutomationChecker.h"
#include "activity/ActivityCaptureChannels.h"
#include "activity/ActivityCaptureTick.h"
#include "activity/BrowserAutomationTexts.h"
#include "activity/BrowserTable.h"
#include "activity/desktop/DesktopPermissionProbe.h"
#include "activity/TimedFailureCache.h"
#include "activity/desktop/AccessibleBrowserTabDetector.h"
#include "activity/desktop/DesktopActivityReader.h"
#include "activity/desktop/DesktopCaptureChannels.h"
#include "activity/desktop/DesktopFrontmostAppSampler.h"
#include "activity/desktop/DesktopWindowTitleReader.h"
#include "platform/AccessibilityService.h"
#include "platform/AccessibleElement.h"
#include "platform/DesktopApplications.h"
#include "LinuxBackends.h"

#include <QCoroFuture>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vesk {
// A tab as its address and title, so that a mismatch shows which of the two differs.
void PrintTo(const BrowserTabDetector::Tab& tab, std::ostream* out)
{
    ::PrintTo(tab.url, out);
    *out << ' ';
    ::PrintTo(tab.title, out);
}
}  // namespace vesk

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

const auto* const desktopSession = AccessibleDesktopSession::install();

const QString firefoxIdentity = QStringLiteral("org.mozilla.firefox");

template <typename T>
T awaited(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 60s)) << "the desktop never answered";
    return future.result();
}

// Runs xdotool on the test's desktop and waits for it.
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(desktopSession->environment());
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool activateWindowNamed(const QString& marker)
{
    // Firefox keeps hidden windows of its own: only a window on screen can be brought forward. A window's title
    // follows its content a moment later (Firefox names its window after the page once the page has come), so
    // the search is repeated until a window carries the marker.
    return waitUntil([&] {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), marker,
                        QStringLiteral("windowactivate"), QStringLiteral("--sync")});
    }, 60s);
}

// A window of our own with a class and a title.
struct TestWindow {
    LineProtocolProcess process;
    QString start(const QString& windowClass, const QString& title)
    {
        QProcessEnvironment env = desktopSession->environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("VESK_TEST_WINDOW_CLASS"), windowClass);
        env.insert(QStringLiteral("VESK_TEST_WINDOW_TITLE"), QString::fromLatin1(title.toUtf8().toHex()));
        if (!process.start(QStringLiteral(VESK_ACTIVITY_TEST_WINDOW), env, "ready"))
            return process.error();
        return {};
    }
    qint64 pid() const { return process.processId(); }
};

class ActivityDesktopTest : public ::testing::Test {
protected:
    std::shared_ptr<DesktopActivityReader> reader =
        std::make_shared<DesktopActivityReader>(test::linuxApplications(), test::linuxAccessibility());
    DesktopFrontmostAppSampler sampler{reader};
    DesktopWindowTitleReader titles{reader};

    std::optional<ActivityFrontmostAppSampler::FrontmostApp> frontmost()
    {
        return runTask(sampler.frontmostApp());
    }
};

TEST_F(ActivityDesktopTest, FrontmostApplicationAndTitleFollowTheActiveWindow)
{
    ASSERT_TRUE(test::linuxApplications().unavailableReason().isEmpty())
        << test::linuxApplications().unavailableReason().toStdString();
    TestWindow alpha, beta;
    const QString alphaTitle = QStringLiteral("alphamark \u00DCber caf\u00E9 \u2014 \u65E5\u672C\u8A9E \U0001F600 notes");
    const QString betaTitle = QStringLiteral("betamark plan - v2");
    ASSERT_EQ(alpha.start(QStringLiteral("VeskProbeAlpha"), alphaTitle), QString());
    ASSERT_EQ(beta.start(QStringLiteral("VeskProbeBeta"), betaTitle), QString());

    struct Step {
        const char* marker;
        const TestWindow* window;
        QString title;
        QString identity;
    };
    const Step steps[] = {
        {"alphamark", &alpha, alphaTitle, QStringLiteral("veskprobealpha")},
        {"betamark", &beta, betaTitle, QStringLiteral("veskprobebeta")},
        {"alphamark", &alpha, alphaTitle, QStringLiteral("veskprobealpha")},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(activateWindowNamed(QString::fromLatin1(step.marker))) << step.marker;
        ASSERT_TRUE(waitUntil([&] {
            const auto app = frontmost();
            return app && app->pid == step.window->pid();
        }, 30s)) << "the sampler did not follow " << step.marker;
        const auto app = frontmost();
        ASSERT_TRUE(app);
        EXPECT_EQ(app->bundleID, step.identity);
        EXPECT_EQ(app->name.toLower(), step.identity);
        EXPECT_EQ(runTask(sampler.frontmostBundleID()), step.identity);
        EXPECT_EQ(runTask(titles.frontWindowTitle(app->name, app->pid)), step.title);
        EXPECT_EQ(runTask(titles.windowListTitle(app->name, app->pid)), step.title);
    }

    // Both appear once among the running applications, this test program not at all.
    const QList<ActivityRunningAppOption> running = awaited(reader->runningApplications());
    for (const QString& identity : {QStringLiteral("veskprobealpha"), QStringLiteral("veskprobebeta")})
        EXPECT_EQ(std::count_if(running.cbegin(), running.cend(), [&](const auto& o) { return o.bundleID == identity; }), 1)
            << identity.toStdString();
    EXPECT_TRUE(reader->wasRunning(QStringLiteral("veskprobebeta")));
}

// Switches the desktop's assistive technologies on or off, as its accessibility settings do.
bool setAccessibilityEnabled(bool on)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 30000).type() == QDBusMessage::ReplyMessage;
}

// What the Activity settings show as the accessibility, window-list and browser rows, read from this desktop with
// the program's own probe and checker: the accessibility bus on and then off, and no browser running.
TEST_F(ActivityDesktopTest, ThePermissionRowsSayWhetherTheAccessibilityBusIsOnAndNoBrowserIsOpen)
{
    TestWindow window;
    ASSERT_EQ(window.start(QStringLiteral("VeskProbeTarget"), QStringLiteral("probemark report")), QString());
    const auto tabs = std::make_shared<AccessibleBrowserTabDetector>(reader, std::make_shared<TimedFailureCache>());
    DesktopPermissionProbe probe(reader, tabs);

    // On: the window of another application is read through the bus (once it has shown its window there).
    ActivityPermissionProbe::Result on;
    EXPECT_TRUE(waitUntil([&] {
        on = runTask(probe.run());
        return on.accessibilityReadWorks;
    }, 60s)) << probe.diagnosticsText(on).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(on.accessibilityTrusted);
    EXPECT_EQ(on.accessibilityProbeApp.value_or(QString()).toLower(), QStringLiteral("veskprobetarget"));
    EXPECT_TRUE(on.systemEventsWorks) << on.systemEventsError.value_or(QString()).toStdString();
    EXPECT_EQ(on.systemEventsError, std::nullopt);
    EXPECT_TRUE(on.chromeAutomationWorks) << "Google Chrome is not installed here, so nothing stands in its way";
    EXPECT_EQ(on.accessibilityAXError, std::nullopt);
    const QStringList onLines = probe.diagnosticsText(on);
    EXPECT_TRUE(onLines.contains(QStringLiteral("Accessibility trusted: yes"))) << onLines.join('|').toStdString();
    EXPECT_TRUE(onLines.contains(QStringLiteral("Accessibility read test (") + *on.accessibilityProbeApp
                                 + QStringLiteral("): passed")))
        << onLines.join('|').toStdString();
    EXPECT_TRUE(onLines.contains(QStringLiteral("Window list (X11): passed"))) << onLines.join('|').toStdString();

    // No browser runs: no browser row is claimed readable or unreadable, and the line says to open one.
    AccessibleAutomationChecker checker(reader, tabs);
    const BrowserAutomationChecker::Status none = runTask(checker.status());
    EXPECT_TRUE(none.availableBrowsers.isEmpty()) << none.availableBrowsers.join(',').toStdString();
    EXPECT_TRUE(none.unavailableBrowsers.isEmpty());
    EXPECT_EQ(BrowserAutomationTexts::summaryText(none),
              QStringLiteral("Open ") + BrowserAutomationTexts::browserNames(QStringLiteral("or"))
                  + QStringLiteral(", then click Test capture to verify that its tabs can be read."));

    // Off: the row says so and nothing is read through the bus; the window list does not depend on it.
    ASSERT_TRUE(setAccessibilityEnabled(false));
    const ActivityPermissionProbe::Result off = runTask(probe.run());
    ASSERT_TRUE(setAccessibilityEnabled(true)) << "the accessibility bus could not be switched on again";
    EXPECT_FALSE(off.accessibilityTrusted);
    EXPECT_FALSE(off.accessibilityReadWorks);
    EXPECT_TRUE(off.systemEventsWorks);
    const QStringList offLines = probe.diagnosticsText(off);
    EXPECT_TRUE(offLines.contains(QStringLiteral("Accessibility trusted: no"))) << offLines.join('|').toStdString();
    EXPECT_TRUE(offLines.contains(QStringLiteral("Accessibility read test (") + off.accessibilityProbeApp.value_or(QString())
                                  + QStringLiteral("): failed")))
        << offLines.join('|').toStdString();
}

TEST_F(ActivityDesktopTest, IdleTimeGrowsWithoutInputAndAKeyPressResetsIt)
{
    ASSERT_TRUE(waitUntil([&] { return runTask(sampler.idleSeconds()) >= 1.5; }, 30s))
        << "the idle time did not grow without input";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("shift")}));
    EXPECT_TRUE(waitUntil([&] { return runTask(sampler.idleSeconds()) < 1.5; }, 30s))
        << "a key press did not reset the idle time";
}

// firefox-esr in a profile of its own on the test's desktop, opened on one address.
class Firefox {
public:
    QString start(const QUrl& url)
    {
        if (!m_profile.isValid())
            return QStringLiteral("no profile folder");
        QFile prefs(m_profile.filePath(QStringLiteral("user.js")));
        if (!prefs.open(QIODevice::WriteOnly))
            return QStringLiteral("the profile's preferences cannot be written");
        prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                    "user_pref(\"app.update.enabled\", false);\n"
                    "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n");
        prefs.close();
        QProcessEnvironment env = desktopSession->environment();
        env.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
        env.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("firefox-esr"), {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"),
                                                        QStringLiteral("--profile"), m_profile.path(), url.toString()});
        if (!m_process.waitForStarted(30000))
            return QStringLiteral("firefox-esr did not start: ") + m_process.errorString();
        return {};
    }
    qint64 pid() const { return m_process.processId(); }
    ~Firefox()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QTemporaryDir m_profile;
    QProcess m_process;
};

// How long a test waits for the browser's page to be read: a Firefox starved by a busy machine may let one search
// after another run out of its slices, and a tick reads the page with the same search as a detection.
constexpr auto pageReadPatience = 120s;

// Where every page asks for the address the test wants shown: no content until the test names one.
const QString nextPath = QStringLiteral("/next");

// Every page goes where the test sends it, by itself (typed keys may be lost or land elsewhere on a busy desktop),
// and stays while the test wants it shown: each test asks for its own page, whatever ran before it.
constexpr auto followTheTest =
    "<script>(function ask() {"
    " fetch('/next').then(r => r.status === 200 ? r.text() : '').then("
    "  next => { if (next && next !== location.pathname) location.href = next; else setTimeout(ask, 250); },"
    "  () => setTimeout(ask, 250));"
    "})();</script>";

// A page that takes its title only once it has loaded: while Firefox loads a large page it shows its document in
// passing states (none at all for a moment, then one still being built), and a test that waits for the title waits
// past them. The title goes into a script's quotes as it stands.
QByteArray pageWithParagraphs(const QByteArray& title, int paragraphs)
{
    Q_ASSERT(!title.contains('\'') && !title.contains('\\') && !title.contains('<'));
    QByteArray html = "<!doctype html><html><head><meta charset=\"utf-8\">" + QByteArray(followTheTest)
        + "<script>addEventListener('load', () => { document.title = '" + title + "'; });</script></head><body>";
    for (int i = 0; i < paragraphs; ++i)
        html += "<p>paragraph <a href=\"#p" + QByteArray::number(i) + "\">link " + QByteArray::number(i) + "</a></p>";
    return html + "</body></html>";
}

ScriptedResponse htmlAnswer(const QByteArray& body)
{
    ScriptedResponse answer;
    answer.headers = {{"content-type", "text/html; charset=utf-8"}};
    answer.body = body;
    return answer;
}

// One Firefox for the suite, on pages that go to the address the test names (see followTheTest), so that no step
// depends on typed keys reaching the right field of a busy desktop, and no test on the page an earlier one left.
class FirefoxTabTest : public ActivityDesktopTest {
protected:
    static void SetUpTestSuite()
    {
        web = new FakeWebService;
        ASSERT_TRUE(web->start()) << "the local web service could not start";
        web->respond("GET", QStringLiteral("/quarterly/review"), htmlAnswer(pageWithParagraphs(pageTitle, 3)));
        ScriptedResponse stay;
        stay.status = 204;
        web->respond("GET", nextPath, stay);
        web->respond("GET", QStringLiteral("/large/page"), htmlAnswer(pageWithParagraphs(largeTitle, 6000)));
        firefox = new Firefox;
        const QString failure = firefox->start(web->baseUrl().resolved(QUrl(QStringLiteral("/quarterly/review"))));
        ASSERT_EQ(failure, QString());
    }
    static void TearDownTestSuite()
    {
        delete firefox;
        delete web;
    }

    // Sends Firefox to the page at `path` and answers the detection once it shows that page.
    BrowserTabDetector::Result show(AccessibleBrowserTabDetector& detector, const QString& path, const QByteArray& title)
    {
        ScriptedResponse next;
        next.body = path.toUtf8();
        web->respond("GET", nextPath, next);
        return detectionOf(detector, path, title);
    }

    // The detection once Firefox shows the page at `path`, loaded (its title in place), on the accessibility bus.
    // Firefox names the address as soon as it asks for the page, the title only once the page has loaded.
    BrowserTabDetector::Result detectionOf(AccessibleBrowserTabDetector& detector, const QString& path,
                                           const QByteArray& title)
    {
        BrowserTabDetector::Result result;
        waitUntil([&] {
            result = runTask(detector.detect(firefoxIdentity));
            return result.tab && result.tab->url.endsWith(path) && result.tab->title == QString::fromUtf8(title);
        }, pageReadPatience);
        return result;
    }

    static inline FakeWebService* web = nullptr;
    static inline Firefox* firefox = nullptr;
    static inline const QByteArray pageTitle = "Quarterly review \xE2\x80\x94 numbers";
    static inline const QByteArray largeTitle = "Large page";
    std::shared_ptr<TimedFailureCache> failures = std::make_shared<TimedFailureCache>();
};

TEST_F(FirefoxTabTest, TheShowingTabsAddressAndTitleAreReadFromTheAccessibilityTree)
{
    AccessibleBrowserTabDetector detector(reader, failures);
    const BrowserTabDetector::Result result = show(detector, QStringLiteral("/quarterly/review"), pageTitle);
    ASSERT_TRUE(result.tab) << result.error.value_or(QStringLiteral("no tab")).toStdString();
    EXPECT_EQ(result.tab->url, web->baseUrl().resolved(QUrl(QStringLiteral("/quarterly/review"))).toString());
    EXPECT_EQ(result.tab->title, QString::fromUtf8(pageTitle));
    EXPECT_EQ(result.tab->domain, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(result.error);

    // The window list names Firefox by its row, and the row takes Firefox's suffix off the window title.
    ASSERT_TRUE(activateWindowNamed(QStringLiteral("Quarterly review")));
    ASSERT_TRUE(waitUntil([&] {
        const auto app = frontmost();
        return app && app->bundleID == firefoxIdentity;
    }, 60s));
    const auto app = frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->pid, firefox->pid());
    const QString windowTitle = runTask(titles.frontWindowTitle(app->name, app->pid));
    EXPECT_EQ(detector.pageTitle(windowTitle, firefoxIdentity), QString::fromUtf8(pageTitle)) << windowTitle.toStdString();
    EXPECT_TRUE(detector.isRunning(firefoxIdentity));
    // The check reads the browser's windows on the accessibility bus, where a busy Firefox may answer late or
    // show a window again after a change: it must say the browser is readable once the desktop has settled.
    std::optional<QString> automation;
    EXPECT_TRUE(waitUntil([&] {
        automation = runTask(detector.checkAutomation(firefoxIdentity));
        return !automation;
    }, 60s)) << automation.value_or(QString()).toStdString();
}

// Firefox open on the desktop: the browser row names it as readable, as the settings show it.
TEST_F(FirefoxTabTest, TheBrowserRowNamesFirefoxAsReadableWhileItRuns)
{
    const auto tabs = std::make_shared<AccessibleBrowserTabDetector>(reader, failures);
    AccessibleAutomationChecker checker(reader, tabs);
    BrowserAutomationChecker::Status status;
    // A busy Firefox may answer late on the bus: the row must say it is readable once the desktop has settled.
    EXPECT_TRUE(waitUntil([&] {
        status = runTask(checker.status());
        return status.availableBrowsers == QStringList{QStringLiteral("Firefox")};
    }, 60s)) << BrowserAutomationTexts::summaryText(status).toStdString();
    EXPECT_TRUE(status.unavailableBrowsers.isEmpty());
    EXPECT_EQ(BrowserAutomationTexts::summaryText(status), QStringLiteral("Browser tab detection is available for Firefox."));
}

TEST_F(FirefoxTabTest, ALargePageIsSearchedWithinTheBudgetWithoutHoldingTheGuiThread)
{
    // The walk never goes into a page, so a page of thousands of elements can be read within the product's budget;
    // a budget too small for the browser's own interface ends the search with a sentence instead of a page. A
    // Firefox starved by a busy machine may answer too slowly for one detection's slices, so each detection is
    // repeated until it reads the page: what must hold is that it does, and that the GUI thread never waits on it.
    AccessibleBrowserTabDetector detector(reader, failures);
    GuiHeartbeat heartbeat;
    const BrowserTabDetector::Result large = show(detector, QStringLiteral("/large/page"), largeTitle);
    ASSERT_TRUE(large.tab) << large.error.value_or(QStringLiteral("no tab")).toStdString();
    EXPECT_EQ(large.tab->title, QString::fromUtf8(largeTitle));
    const BrowserTabDetector::Result again = detectionOf(detector, QStringLiteral("/large/page"), largeTitle);
    EXPECT_EQ(again.tab, large.tab);
    EXPECT_TRUE(heartbeat.keptBeating()) << "the GUI thread stood still for " << heartbeat.longestGapMs() << " ms";

    // The budget on elements, on the real tree and a clock that never moves: the search stops at its count,
    // never at its deadline, once the browser's windows answer at all.
    const qint64 pid = firefox->pid();
    const BrowserPageSearch::Limits few{3, 3, std::chrono::milliseconds(1500)};
    BrowserPageSearch::Outcome counted;
    waitUntil([&] {
        counted = runTask([](QFuture<BrowserPageSearch::Outcome> search) -> QCoro::Task<BrowserPageSearch::Outcome> {
            co_return co_await search;
        }(reader->onAccessibility<BrowserPageSearch::Outcome>([pid, few](AccessibilityService& bus) {
            const std::shared_ptr<AccessibleElement> application = bus.application(pid);
            return application ? BrowserPageSearch::search(*application, few, [] { return std::chrono::milliseconds(0); })
                               : BrowserPageSearch::Outcome{};
        })));
        return counted.windowsReadable;
    }, 120s);
    ASSERT_TRUE(counted.windowsReadable) << "Firefox's windows never answered on the accessibility bus";
    EXPECT_FALSE(counted.page);
    EXPECT_TRUE(counted.cutShort);
    EXPECT_FALSE(counted.outOfTime);
    EXPECT_LE(counted.visited, few.maximumElements + few.addressBarElements);

    AccessibleBrowserTabDetector starved(reader, failures, few);
    const BrowserTabDetector::Result cut = runTask(starved.detect(firefoxIdentity));
    EXPECT_FALSE(cut.tab);
    EXPECT_EQ(cut.error, AccessibleBrowserTabDetector::noPageText(firefoxIdentity));
    // Running out of budget is not a refusal: the next detection searches again.
    EXPECT_EQ(failures->cachedFailure(firefoxIdentity), std::nullopt);
}

TEST_F(FirefoxTabTest, TitlesAndAddressesNeverReachTheLogInTheClear)
{
    AccessibleBrowserTabDetector waiting(reader, failures);
    const BrowserTabDetector::Result shown = show(waiting, QStringLiteral("/quarterly/review"), pageTitle);
    ASSERT_TRUE(shown.tab) << shown.error.value_or(QStringLiteral("no tab")).toStdString();
    LogCapture activityLog(QStringLiteral("ActivityTracking"));
    LogCapture accessibilityLog(QStringLiteral("Accessibility"));
    ActivityCaptureTick tick(desktopCaptureChannels(test::linuxApplications(), test::linuxAccessibility()),
                             WallClock::system());
    const ActivityFrontmostAppSampler::FrontmostApp target{QStringLiteral("Firefox"), firefoxIdentity, qint32(firefox->pid())};
    // A tick on a busy accessibility bus may miss the page or its name now and then (it says so in its warning, which
    // is read with the other lines below): tick until one has the page's address and name in hand.
    ActivityTickOutcome outcome;
    waitUntil([&] {
        // The user is at the keyboard: an idle desktop would make the tick skip its sample.
        if (!xdotool({QStringLiteral("key"), QStringLiteral("shift")}))
            return false;
        outcome = runTask(tick.run(true, target, std::nullopt));
        return outcome.sample && outcome.sample->url && outcome.sample->pageTitle == QString::fromUtf8(pageTitle);
    }, pageReadPatience);
    ASSERT_TRUE(outcome.sample);
    // The tick had the page's address and title in hand.
    EXPECT_EQ(outcome.sample->url, web->baseUrl().resolved(QUrl(QStringLiteral("/quarterly/review"))).toString())
        << outcome.tabDetectionError.value_or(std::nullopt).value_or(QStringLiteral("no error")).toStdString();
    EXPECT_EQ(outcome.sample->pageTitle, QString::fromUtf8(pageTitle));
    const QStringList lines = activityLog.texts() + accessibilityLog.texts();
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("Quarterly"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Large page"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("/quarterly/review"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("/large/page"))) << line.toStdString();
    }
}

}  // namespace

