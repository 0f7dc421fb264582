#pragma once

#include "FakeDBusService.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace vesk::test {

// One Notify call as the server received it.
struct ReceivedNotification {
    quint32 id = 0;
    QString appName;
    QString summary;
    QString body;
    QStringList actions;  // flat: key, label, key, label, …
    QVariantMap hints;
    QString sender;       // unique bus name of the caller
};

// A stand-in for the desktop's notification server: owns org.freedesktop.Notifications on a connection of its
// own, records every Notify call and, when told, sends ActionInvoked or NotificationClosed the way a real server
// does.
class FakeNotificationServer : public FakeDBusService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    FakeNotificationServer(const QString& address, const QString& connectionName);

    QList<ReceivedNotification> received() const { return m_received; }
    void invokeAction(quint32 id, const QString& actionKey);
    void close(quint32 id, quint32 reason);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

private:
    QList<ReceivedNotification> m_received;
    quint32 m_nextId = 1;
};

// Sends one of the notification interface's signals from another connection: a forged answer.
void sendForgedNotificationSignal(QDBusConnection& from, const QString& name, const QVariantList& arguments);

}  // namespace vesk::test
