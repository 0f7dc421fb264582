// The desktop's light or dark preference read from the settings portal on a private session bus: the first answer,
// the changes the portal announces, and a change forged by another connection, which is not taken.
#include "AppShellBus.h"
#include "EventLoop.h"
#include "FakeDBusService.h"
#include "FakeSettingsPortal.h"
#include "platform/linux/PortalColorScheme.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

constexpr uint noPreference = 0;
constexpr uint dark = 1;
constexpr uint light = 2;

TEST(PortalColorScheme, ReadsThePreferenceAndFollowsOnlyThePortalsChanges)
{
    ASSERT_TRUE(test::appShellBus().isRunning()) << "no private session bus";
    test::FakeSettingsPortal portal(test::appShellBus().address(), QStringLiteral("settings-portal"), dark);
    ASSERT_TRUE(portal.start()) << portal.failure().toStdString();
    const QString clientName = QStringLiteral("color-scheme-client");
    {
        PortalColorScheme scheme(QDBusConnection::connectToBus(test::appShellBus().address(), clientName));
        ASSERT_TRUE(test::waitUntil([&] { return scheme.prefersDark() == std::optional<bool>(true); }))
            << "the portal's dark preference was not read";
        QSignalSpy changed(&scheme, &DesktopColorScheme::changed);

        portal.setColorScheme(noPreference);
        ASSERT_TRUE(test::waitUntil([&] { return !scheme.prefersDark().has_value(); }));

        const QString forgerName = QStringLiteral("color-scheme-forger");
        {
            QDBusConnection forger = QDBusConnection::connectToBus(test::appShellBus().address(), forgerName);
            test::sendSignalFrom(forger, QStringLiteral("/org/freedesktop/portal/desktop"),
                                 QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"),
                                 {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                  QVariant::fromValue(QDBusVariant(dark))});
        }
        QDBusConnection::disconnectFromBus(forgerName);
        portal.setColorScheme(light);
        ASSERT_TRUE(test::waitUntil([&] { return scheme.prefersDark() == std::optional<bool>(false); }));
        EXPECT_EQ(changed.size(), 2) << "a forged change was taken";
    }
    QDBusConnection::disconnectFromBus(clientName);
}

TEST(PortalColorScheme, PortalValuesAsPreferences)
{
    const auto wrapped = [](uint value) { return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value)))); };
    EXPECT_EQ(PortalColorScheme::fromPortalValue(wrapped(dark)), std::optional<bool>(true));
    EXPECT_EQ(PortalColorScheme::fromPortalValue(wrapped(light)), std::optional<bool>(false));
    EXPECT_EQ(PortalColorScheme::fromPortalValue(wrapped(noPreference)), std::nullopt);
    EXPECT_EQ(PortalColorScheme::fromPortalValue(QVariant(dark)), std::optional<bool>(true));
    EXPECT_EQ(PortalColorScheme::fromPortalValue(QVariant(QStringLiteral("dark"))), std::nullopt);
}

}  // namespace
