#include "NotificationServerRig.h"

#include "AppShellBus.h"

namespace vesk::test {

NotificationServerRig::NotificationServerRig(const QString& role)
{
    if (!appShellBus().isRunning()) {
        m_failure = QStringLiteral("no private session bus");
        return;
    }
    static int rigs = 0;
    ++rigs;
    m_clientName = QStringLiteral("%1-client-%2").arg(role).arg(rigs);
    m_server = std::make_unique<FakeNotificationServer>(appShellBus().address(),
                                                        QStringLiteral("%1-server-%2").arg(role).arg(rigs));
    if (!m_server->start()) {
        m_failure = m_server->failure();
        return;
    }
    m_client = QDBusConnection::connectToBus(appShellBus().address(), m_clientName);
    if (!m_client.isConnected()) {
        m_failure = QStringLiteral("the client could not connect to the private bus");
        return;
    }
    m_notifications = std::make_unique<FreedesktopNotificationService>(m_client);
}

NotificationServerRig::~NotificationServerRig()
{
    // The service goes before its connection, the connection before the server it talks to.
    m_notifications.reset();
    if (!m_clientName.isEmpty())
        QDBusConnection::disconnectFromBus(m_clientName);
    m_server.reset();
}

}  // namespace vesk::test
