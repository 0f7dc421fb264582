#include "EventLoop.h"
#include "FakeWebService.h"
#include "TestHome.h"
#include "app/updates/Appcast.h"
#include "app/updates/AppcastUpdater.h"
#include "app/updates/CheckForUpdatesAction.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QString kRunning = "0.1.0";

QByteArray appcast(const QList<QByteArray>& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "<channel><title>Vesk Assistant</title><link>https://vesk.example/</link>\n"
        + items.join("\n") + "\n</channel></rss>\n";
}

QByteArray item(const QByteArray& version, const QByteArray& link, const QByteArray& shortVersion = {})
{
    QByteArray enclosure = "<enclosure url=\"/download/vesk-" + version + ".tar.gz\" sparkle:version=\"" + version + "\"";
    if (!shortVersion.isEmpty())
        enclosure += " sparkle:shortVersionString=\"" + shortVersion + "\"";
    return "<item><title>Version " + version + "</title><link>" + link + "</link>" + enclosure
        + " length=\"10\" type=\"application/octet-stream\"/></item>";
}

TEST(Appcast, VersionsCompareByTheirParts)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"0.2.0", "0.1.0", 1},   {"0.1.0", "0.1.0", 0},   {"0.0.9", "0.1.0", -1}, {"0.10.0", "0.9.0", 1},
        {"1.0.1", "1.0", 1},     {"1.0", "1.0.0", -1},    {"1.0b1", "1.0", -1},   {"1.0rc2", "1.0rc10", -1},
        {"2", "10", -1},         {"1.0-beta", "1.0-alpha", 1}, {"007", "7", 0},   {"1.0", "1.0b1", 1},
        {"99999999999999999999.0", "9.0", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Appcast::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Appcast::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(Appcast, TheNewestReleaseIsFoundWhateverTheOrderAndForm)
{
    const QByteArray elements =
        appcast({"<item><link>https://vesk.example/0.3</link><sparkle:version>0.3.0</sparkle:version>"
                 "<sparkle:shortVersionString>0.3 (spring)</sparkle:shortVersionString></item>",
                 item("0.2.5", "https://vesk.example/0.2.5")});
    const AppcastRelease fromElements = Appcast::newestRelease(elements);
    EXPECT_EQ(fromElements.version, "0.3.0");
    EXPECT_EQ(fromElements.displayVersion, "0.3 (spring)");
    EXPECT_EQ(fromElements.pageUrl, QUrl("https://vesk.example/0.3"));

    const AppcastRelease unordered = Appcast::newestRelease(
        appcast({item("0.2.0", "https://vesk.example/0.2"), item("0.10.0", "http://vesk.example/0.10", "0.10"),
                 item("0.9.0", "https://vesk.example/0.9")}));
    EXPECT_EQ(unordered.version, "0.10.0");
    EXPECT_EQ(unordered.displayVersion, "0.10");
    EXPECT_EQ(unordered.pageUrl, QUrl("http://vesk.example/0.10"));

    for (const QByteArray link : {"javascript:alert(1)", "file:///etc/passwd", "veskassistant://connect", "https://"}) {
        EXPECT_TRUE(Appcast::newestRelease(appcast({item("0.2.0", link)})).pageUrl.isEmpty()) << link.constData();
    }
}

TEST(Appcast, UnreadableFeedsAreRefused)
{
    const QByteArray feeds[] = {
        "",
        "not xml at all",
        appcast({item("0.2.0", "https://x.example")}).left(120),
        appcast({}),
        appcast({"<item><title>No version</title><enclosure url=\"/x\"/></item>"}),
        "<html><body>Moved</body></html>",
    };
    for (const QByteArray& feed : feeds) {
        try {
            Appcast::newestRelease(feed);
            ADD_FAILURE() << "accepted: " << feed.constData();
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), "The update feed could not be read.");
        }
    }
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.start()) << "the fake web service could not listen"; }

    void setFeed(const QString& address) { SettingsStore::setValue(SettingsKeys::updateFeedURL, address); }
    QString feedAddress() const { return service.baseUrl().toString() + "/appcast.xml"; }

    test::TestHome home;
    test::FakeWebService service;
    AppcastUpdater updater{kRunning};
};

TEST_F(UpdateCheckTest, TheFeedDecidesWhetherANewerVersionExists)
{
    struct Case {
        const char* name;
        test::ScriptedResponse response;
        UpdateCheckResult::Kind kind;
        QString message;
        QUrl page;
    };
    const auto ok = [](const QByteArray& body) { return test::ScriptedResponse{200, {}, body}; };
    // Release pages live on the feed's own host.
    const QByteArray host = service.baseUrl().host().toUtf8();
    const QByteArray page = "https://" + host;
    const Case cases[] = {
        {"newer", ok(appcast({item("0.1.0", page + "/0.1"), item("0.2.0", page + "/0.2", "0.2")})),
         UpdateCheckResult::Kind::updateAvailable, "Vesk Assistant 0.2 is available. You have version 0.1.0.",
         QUrl(page + "/0.2")},
        {"newer without a web page", ok(appcast({item("0.2.0", "javascript:alert(1)")})),
         UpdateCheckResult::Kind::updateAvailable, "Vesk Assistant 0.2.0 is available. You have version 0.1.0.", {}},
        {"page not secure", ok(appcast({item("0.2.0", "http://" + host + "/0.2")})),
         UpdateCheckResult::Kind::updateAvailable, "Vesk Assistant 0.2.0 is available. You have version 0.1.0.", {}},
        {"page on another host", ok(appcast({item("0.2.0", "https://vesk.example/0.2")})),
         UpdateCheckResult::Kind::updateAvailable, "Vesk Assistant 0.2.0 is available. You have version 0.1.0.", {}},
        {"page behind a user name", ok(appcast({item("0.2.0", "https://" + host + "@vesk.example/0.2")})),
         UpdateCheckResult::Kind::updateAvailable, "Vesk Assistant 0.2.0 is available. You have version 0.1.0.", {}},
        {"page with a user name on the host", ok(appcast({item("0.2.0", "https://someone@" + host + "/0.2")})),
         UpdateCheckResult::Kind::updateAvailable, "Vesk Assistant 0.2.0 is available. You have version 0.1.0.", {}},
        {"same", ok(appcast({item("0.1.0", page + "/0.1")})), UpdateCheckResult::Kind::upToDate,
         "You're up to date: Vesk Assistant 0.1.0 is the newest version.", {}},
        {"older", ok(appcast({item("0.0.9", page + "/0.0.9")})), UpdateCheckResult::Kind::upToDate,
         "You're up to date: Vesk Assistant 0.1.0 is the newest version.", {}},
        {"malformed", ok("<rss><channel><item>"), UpdateCheckResult::Kind::failed,
         "The update feed could not be read.", {}},
        {"not found", test::ScriptedResponse{404, {}, "gone"}, UpdateCheckResult::Kind::failed,
         "The update server answered with status 404.", {}},
        {"too large", ok(QByteArray(1024 * 1024 + 1, 'x')), UpdateCheckResult::Kind::failed,
         "The update feed is too large.", {}},
    };
    setFeed(feedAddress());
    for (const Case& c : cases) {
        service.clearRequests();
        service.respondOnce("GET", "/appcast.xml", c.response);
        const UpdateCheckResult result = test::runTask(updater.check());
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_EQ(result.message.toStdString(), c.message.toStdString()) << c.name;
        EXPECT_EQ(result.pageUrl, c.page) << c.name;
        ASSERT_EQ(service.requests().size(), 1) << c.name << ": only the feed is fetched, never a download";
        EXPECT_EQ(service.requests().constFirst().path, "/appcast.xml") << c.name;
        EXPECT_TRUE(updater.canCheckForUpdates()) << c.name;
    }
}

TEST_F(UpdateCheckTest, WithoutAFeedAddressUpdatesComeFromThePackageManager)
{
    for (const QString& address : {QString(), QString("   ")}) {
        if (!address.isNull())
            setFeed(address);
        const UpdateCheckResult result = test::runTask(updater.check());
        EXPECT_EQ(result.kind, UpdateCheckResult::Kind::fromPackageManager);
        EXPECT_EQ(result.message, "Vesk Assistant is updated by your package manager. Use it to look for a newer version.");
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(UpdateCheckTest, OnlyWebAddressesAreFetched)
{
    for (const QString address : {"file:///etc/passwd", "ftp://127.0.0.1/appcast.xml", "not an address", "https://"}) {
        setFeed(address);
        const UpdateCheckResult result = test::runTask(updater.check());
        EXPECT_EQ(result.kind, UpdateCheckResult::Kind::failed) << address.toStdString();
        EXPECT_EQ(result.message, "The update feed address is not a web address.") << address.toStdString();
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(UpdateCheckTest, TheCommandIsDisabledWhileACheckRunsAndStartsOneCheckWhenChosen)
{
    setFeed(feedAddress());
    const QByteArray releasePage = "https://" + service.baseUrl().host().toUtf8() + "/0.2";
    test::ScriptedResponse slow{200, {}, appcast({item("0.2.0", releasePage)})};
    slow.delay = 300ms;
    service.respond("GET", "/appcast.xml", slow);
    QUrl opened;
    CheckForUpdatesAction action(updater, nullptr, nullptr, [&](const QUrl& url) { opened = url; });
    EXPECT_EQ(action.text(), "Check for Updates…");
    EXPECT_TRUE(action.isEnabled());
    QSignalSpy finished(&updater, &AppcastUpdater::checkFinished);

    action.trigger();
    EXPECT_FALSE(action.isEnabled());
    EXPECT_FALSE(updater.canCheckForUpdates());
    action.trigger();  // disabled: nothing starts
    updater.checkForUpdates();  // nor from elsewhere while one runs
    ASSERT_TRUE(test::waitUntil([&] { return finished.size() > 0; }, 20s));
    test::settle();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_TRUE(action.isEnabled());

    QMessageBox* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible())
            shown = candidate;
    ASSERT_NE(shown, nullptr) << "no result window";
    EXPECT_EQ(shown->text(), "Vesk Assistant 0.2.0 is available. You have version 0.1.0.");
    QPushButton* page = nullptr;
    for (QAbstractButton* button : shown->buttons())
        if (button->text() == "Open Release Page")
            page = qobject_cast<QPushButton*>(button);
    ASSERT_NE(page, nullptr);
    page->click();
    EXPECT_EQ(opened, QUrl(releasePage));
    shown->close();
}

TEST(UpdateCheckResultWindow, NoPageButtonWithoutAPage)
{
    const UpdateCheckResult result{UpdateCheckResult::Kind::upToDate, "You're up to date.", {}};
    QMessageBox* box = CheckForUpdatesAction::showResult(result, nullptr, [](const QUrl&) {});
    EXPECT_EQ(box->text(), "You're up to date.");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().constFirst()), QMessageBox::Close);
    box->close();
}

}  // namespace
