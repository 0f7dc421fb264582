#include "FakeSettingsPortal.h"

namespace vesk::test {

namespace {

const QString kPortalSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

}  // namespace

FakeSettingsPortal::FakeSettingsPortal(const QString& address, const QString& connectionName, uint colorScheme)
    : FakeDBusService(address, connectionName, QStringLiteral("org.freedesktop.portal.Desktop"),
                      QStringLiteral("/org/freedesktop/portal/desktop")),
      m_colorScheme(colorScheme)
{
}

void FakeSettingsPortal::setColorScheme(uint colorScheme)
{
    m_colorScheme = colorScheme;
    sendSignal(kPortalSettingsInterface, QStringLiteral("SettingChanged"),
               {kGroup, kKey, QVariant::fromValue(QDBusVariant(colorScheme))});
}

QDBusVariant FakeSettingsPortal::Read(const QString& group, const QString& key)
{
    if (group != kGroup || key != kKey) {
        sendErrorReply(QStringLiteral("Requested setting not found"));
        return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
}

}  // namespace vesk::test
