#pragma once

#include "FakeNotificationServer.h"
#include "platform/linux/FreedesktopNotificationService.h"

#include <QDBusConnection>
#include <memory>
#include <optional>

namespace vesk::test {

// A notification server stand-in on the program's private bus, and this program's notification service on a
// connection of its own to it; each rig takes names no other rig of the program has taken.
class NotificationServerRig {
public:
    // `role` names the connections in the bus's list (for a reader of a failure).
    explicit NotificationServerRig(const QString& role);
    ~NotificationServerRig();

    // Why the server or the connection did not start; none when both did.
    std::optional<QString> failure() const { return m_failure; }

    FakeNotificationServer& server() { return *m_server; }
    QDBusConnection& client() { return m_client; }
    FreedesktopNotificationService& notifications() { return *m_notifications; }

private:
    QString m_clientName;
    std::unique_ptr<FakeNotificationServer> m_server;
    QDBusConnection m_client{QString()};
    std::unique_ptr<FreedesktopNotificationService> m_notifications;
    std::optional<QString> m_failure;
};

}  // namespace vesk::test
