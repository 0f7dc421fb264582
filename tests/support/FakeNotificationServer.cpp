#include "FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace vesk::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

FakeNotificationServer::FakeNotificationServer(const QString& address, const QString& connectionName)
    : m_connectionName(connectionName), m_bus(QDBusConnection::connectToBus(address, connectionName))
{
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_bus.unregisterObject(kPath);
    m_bus.unregisterService(kService);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeNotificationServer::start()
{
    if (!m_bus.isConnected())
        m_failure = QStringLiteral("cannot connect to the bus: ") + m_bus.lastError().message();
    else if (!m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots))
        m_failure = QStringLiteral("cannot register the notification object");
    else if (!m_bus.registerService(kService))
        m_failure = QStringLiteral("cannot own org.freedesktop.Notifications: ") + m_bus.lastError().message();
    else
        return true;
    return false;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& /*appIcon*/,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int /*expireTimeout*/)
{
    ReceivedNotification notification;
    notification.id = replacesId != 0 ? replacesId : m_nextId++;
    notification.appName = appName;
    notification.summary = summary;
    notification.body = body;
    notification.actions = actions;
    notification.hints = hints;
    // Called through D-Bus only; the calling connection is the message's sender.
    if (calledFromDBus())
        notification.sender = message().service();
    m_received.append(notification);
    emit notified(notification);
    return notification.id;
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

void FakeNotificationServer::CloseNotification(uint id)
{
    close(id, 3);  // closed by a call to CloseNotification
}

void FakeNotificationServer::invokeAction(quint32 id, const QString& actionKey)
{
    emitSignal(QStringLiteral("ActionInvoked"), {id, actionKey});
}

void FakeNotificationServer::close(quint32 id, quint32 reason)
{
    emitSignal(QStringLiteral("NotificationClosed"), {id, reason});
}

void FakeNotificationServer::emitSignal(const QString& name, const QVariantList& arguments)
{
    sendNotificationSignal(m_bus, name, arguments);
}

void sendNotificationSignal(QDBusConnection& from, const QString& name, const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
    signal.setArguments(arguments);
    from.send(signal);
}

}  // namespace vesk::test
