#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace vesk {

// One button of a desktop notification. The key comes back when the user chooses it.
struct NotificationAction {
    QString key;
    QString label;
};

// A kind of notification with its buttons, set up once; a request that names the category and brings no
// actions of its own gets these.
struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;
};

// What the application asks the desktop to show. `category` and `userInfo` stay inside this process: they are
// handed back with the user's answer, never trusted from the notification server.
struct NotificationRequest {
    QString category;
    QString title;
    QString body;
    QList<NotificationAction> actions;
    QVariantMap userInfo;
    bool playSound = false;
};

// The desktop's notification service. Every notification carries the action `defaultActionKey`, which is how a
// click on the notification itself comes back. Answers arrive as `actionInvoked` only for notifications this
// object sent, once per notification.
class NotificationService : public QObject {
    Q_OBJECT
public:
    static constexpr auto defaultActionKey = "default";

    using QObject::QObject;

    // Replaces the known categories.
    void setCategories(QList<NotificationCategory> categories) { m_categories = std::move(categories); }
    // The request with its category's actions when it brings none of its own.
    NotificationRequest withCategoryActions(NotificationRequest request) const;

    // Shows the notification; the server's id, or none when no server answered (the program carries on without).
    virtual QCoro::Task<std::optional<quint32>> post(NotificationRequest request) = 0;
    // Whether a notification server answers now (starting one the desktop provides on demand). There is no
    // permission to ask for beyond that.
    virtual QCoro::Task<bool> serverAnswers() = 0;

signals:
    // The user chose `actionKey` (or clicked the body: `defaultActionKey`) on a notification sent from here.
    void actionInvoked(const vesk::NotificationRequest& request, const QString& actionKey);
    // A notification sent from here went away without an answer (dismissed or expired).
    void dismissed(const vesk::NotificationRequest& request);

private:
    QList<NotificationCategory> m_categories;
};

}  // namespace vesk

Q_DECLARE_METATYPE(vesk::NotificationRequest)
