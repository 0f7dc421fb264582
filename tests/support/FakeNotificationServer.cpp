#include "FakeNotificationServer.h"

#include <QDBusMessage>

namespace vesk::test {

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr quint32 kClosedByCall = 3;

}  // namespace

FakeNotificationServer::FakeNotificationServer(const QString& address, const QString& connectionName)
    : FakeDBusService(address, connectionName, kNotificationsService, kNotificationsPath)
{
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
    if (calledFromDBus())
        notification.sender = message().service();
    m_received.append(notification);
    return notification.id;
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

void FakeNotificationServer::CloseNotification(uint id)
{
    close(id, kClosedByCall);
}

void FakeNotificationServer::invokeAction(quint32 id, const QString& actionKey)
{
    sendSignal(kNotificationsInterface, QStringLiteral("ActionInvoked"), {id, actionKey});
}

void FakeNotificationServer::close(quint32 id, quint32 reason)
{
    sendSignal(kNotificationsInterface, QStringLiteral("NotificationClosed"), {id, reason});
}

void sendForgedNotificationSignal(QDBusConnection& from, const QString& name, const QVariantList& arguments)
{
    sendSignalFrom(from, kNotificationsPath, kNotificationsInterface, name, arguments);
}

}  // namespace vesk::test
