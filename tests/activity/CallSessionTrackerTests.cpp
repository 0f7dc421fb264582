#include "ActivityTestSupport.h"
#include "QtPrinters.h"
#include "activity/CallSessionTracker.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::at;

TEST(CallSessionTracker, DetectsTheCallPlatformAcrossApplicationsAndBrowsers)
{
    struct Case {
        const char* name;
        QString appName, bundleID, title;
        std::optional<QString> domain;
        std::optional<QString> platform;
    };
    const Case cases[] = {
        {"Teams desktop, new identity", QStringLiteral("Microsoft Teams"), QStringLiteral("com.microsoft.teams2"),
         QStringLiteral("Chat | Team"), std::nullopt, QStringLiteral("Microsoft Teams")},
        {"Teams desktop, old identity", QStringLiteral("Teams"), QStringLiteral("com.microsoft.teams"), QString(),
         std::nullopt, QStringLiteral("Microsoft Teams")},
        {"Zoom application", QStringLiteral("zoom.us"), QStringLiteral("us.zoom.xos"), QStringLiteral("anything"),
         std::nullopt, QStringLiteral("Zoom")},
        {"Webex", QStringLiteral("Webex"), QStringLiteral("com.cisco.webexmeetingsapp"), QString(), std::nullopt,
         QStringLiteral("Webex")},
        {"a Meet tab in Chrome", QStringLiteral("Google Chrome"), QStringLiteral("com.google.Chrome"),
         QStringLiteral("Weekly sync"), QStringLiteral("meet.google.com"), QStringLiteral("Google Meet")},
        {"a Meet title without a domain", QStringLiteral("Firefox"), QStringLiteral("org.mozilla.firefox"),
         QStringLiteral("Weekly - Google Meet"), std::nullopt, QStringLiteral("Google Meet")},
        {"a Zoom web tab on a sub-domain", QStringLiteral("Google Chrome"), QStringLiteral("com.google.Chrome"),
         QStringLiteral("Meeting"), QStringLiteral("us02web.zoom.us"), QStringLiteral("Zoom")},
        {"a Teams web tab", QStringLiteral("Microsoft Edge"), QStringLiteral("com.microsoft.edgemac"),
         QStringLiteral("x"), QStringLiteral("teams.microsoft.com"), QStringLiteral("Microsoft Teams")},
        {"WhatsApp without call or voice", QStringLiteral("Google Chrome"), QStringLiteral("com.google.Chrome"),
         QStringLiteral("WhatsApp Web"), QStringLiteral("web.whatsapp.com"), std::nullopt},
        {"WhatsApp voice call", QStringLiteral("Google Chrome"), QStringLiteral("com.google.Chrome"),
         QStringLiteral("WhatsApp voice call with Bob"), QStringLiteral("web.whatsapp.com"),
         QStringLiteral("WhatsApp")},
        {"an application named zoom in a meeting", QStringLiteral("ZoomIt"), QStringLiteral("org.zoomit"),
         QStringLiteral("Team meeting"), std::nullopt, QStringLiteral("Zoom")},
        {"an application named zoom elsewhere", QStringLiteral("ZoomIt"), QStringLiteral("org.zoomit"),
         QStringLiteral("Settings"), std::nullopt, std::nullopt},
        {"an ordinary application", QStringLiteral("Slack"), QStringLiteral("com.tinyspeck.slackmacgap"),
         QStringLiteral("general"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallSessionTracker::platform(c.appName, c.bundleID, c.title, c.domain), c.platform);
    }
}

TEST(CallSessionTracker, LabelsACallByTitleThenDomain)
{
    const QString meet = QStringLiteral("Google Meet");
    EXPECT_EQ(CallSessionTracker::label(meet, QStringLiteral("Google Chrome"), QStringLiteral("  Weekly sync \n"),
                                        QStringLiteral("meet.google.com")),
              QStringLiteral("Google Meet: Weekly sync"));
    EXPECT_EQ(CallSessionTracker::label(meet, QStringLiteral("Google Chrome"), QStringLiteral("google chrome"),
                                        QStringLiteral("meet.google.com")),
              QStringLiteral("Google Meet (meet.google.com)"));
    EXPECT_EQ(CallSessionTracker::label(meet, QStringLiteral("Google Chrome"), QString(), QString()), meet);
}

TEST(CallSessionTracker, KeepsOneSessionWhileThePlatformStaysAndKeysNewOnesByTheirMinute)
{
    const QString zoom = QStringLiteral("Zoom");
    const auto first = CallSessionTracker::continueOrStart(std::nullopt, zoom, QStringLiteral("Zoom: standup"), at(10, 0, 10));
    const qint64 minute = at(10, 0, 10).toSecsSinceEpoch() / 60;
    EXPECT_EQ(first.session.key, QStringLiteral("zoom|") + QString::number(minute));
    EXPECT_EQ(first.blockKey, QStringLiteral("call|zoom|") + QString::number(minute));

    // From the application to the web tab a minute later, with another title: the same session and label.
    const auto later = CallSessionTracker::continueOrStart(first.session, zoom, QStringLiteral("Zoom: other"), at(10, 1, 10));
    EXPECT_EQ(later, first);

    // A new session in the same minute shares the key; one in another minute does not.
    const auto sameMinute = CallSessionTracker::continueOrStart(std::nullopt, zoom, QStringLiteral("x"), at(10, 0, 50));
    EXPECT_EQ(sameMinute.session.key, first.session.key);
    const auto otherPlatform =
        CallSessionTracker::continueOrStart(first.session, QStringLiteral("Google Meet"), QStringLiteral("y"), at(10, 2, 0));
    EXPECT_EQ(otherPlatform.session.key,
              QStringLiteral("google meet|") + QString::number(at(10, 2, 0).toSecsSinceEpoch() / 60));
    EXPECT_EQ(otherPlatform.session.startedAt, at(10, 2, 0));
}

}  // namespace
}  // namespace vesk
