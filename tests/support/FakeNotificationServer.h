#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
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

// A stand-in for the desktop's notification server: owns org.freedesktop.Notifications on a bus of its own
// connection, records every Notify call and, when told, sends ActionInvoked or NotificationClosed the way a
// real server does.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Connects to the bus at `address` under the connection name `connectionName`.
    FakeNotificationServer(const QString& address, const QString& connectionName);
    ~FakeNotificationServer() override;

    // False (with `failure()` saying why) when the name or the object could not be registered.
    bool start();
    QString failure() const { return m_failure; }

    QList<ReceivedNotification> received() const { return m_received; }
    void invokeAction(quint32 id, const QString& actionKey);
    void close(quint32 id, quint32 reason);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

signals:
    void notified(const vesk::test::ReceivedNotification& notification);

private:
    void emitSignal(const QString& name, const QVariantList& arguments);

    QString m_connectionName;
    QDBusConnection m_bus;
    QList<ReceivedNotification> m_received;
    quint32 m_nextId = 1;
    QString m_failure;
};

// Sends one of the notification interface's signals from `from`: the server's own connection, or another one
// for a forged answer.
void sendNotificationSignal(QDBusConnection& from, const QString& name, const QVariantList& arguments);

}  // namespace vesk::test
