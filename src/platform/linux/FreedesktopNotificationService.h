#pragma once

#include "platform/NotificationService.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>

class QDBusMessage;

namespace vesk {

// Notifications through the desktop's org.freedesktop.Notifications server on the session bus.
//
// Answers are accepted only for ids this object was given, and only from the bus connection that gave them (a
// forged ActionInvoked from another client is ignored). Each notification is answered at most once. When no server
// runs, posting logs that once and returns none; the program goes on without notifications.
class FreedesktopNotificationService final : public NotificationService {
    Q_OBJECT
public:
    explicit FreedesktopNotificationService(QDBusConnection bus = QDBusConnection::sessionBus(),
                                            QObject* parent = nullptr);

    QCoro::Task<std::optional<quint32>> post(NotificationRequest request) override;
    QCoro::Task<bool> serverAnswers() override;

    // How many notifications still wait for an answer (kept bounded).
    qsizetype pendingCount() const { return m_sent.size(); }

private slots:
    void onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    struct Sent {
        NotificationRequest request;
        QString serverConnection;  // unique bus name of the server that gave the id
    };

    std::optional<NotificationRequest> takeAnswered(uint id, const QDBusMessage& message);
    void remember(quint32 id, NotificationRequest request, QString serverConnection);

    QDBusConnection m_bus;
    QHash<quint32, Sent> m_sent;
    QList<quint32> m_order;  // oldest first, for the bound on m_sent
    bool m_reportedNoServer = false;
};

}  // namespace vesk
