#include "platform/linux/FreedesktopNotificationService.h"

#include "core/AppIdentity.h"
#include "core/Logging.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QStringList>

VESK_DEFINE_LOG(lcNotifications, "Notifications")

namespace vesk {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;
// Ids kept for answers. A server that never reports closing would otherwise grow the table for ever.
constexpr qsizetype kMaxPending = 256;
constexpr int kServerDefaultExpiry = -1;
const QString kSoundName = QStringLiteral("message-new-instant");

QStringList flatActions(const NotificationRequest& request)
{
    // The body click comes back only through an action keyed "default".
    QStringList actions{QString::fromLatin1(NotificationService::defaultActionKey), request.title};
    for (const NotificationAction& action : request.actions) {
        if (action.key == QLatin1String(NotificationService::defaultActionKey))
            continue;
        actions << action.key << action.label;
    }
    return actions;
}

QVariantMap hints(const NotificationRequest& request)
{
    QVariantMap result{{QStringLiteral("desktop-entry"), QString::fromLatin1(AppIdentity::desktopFileName)}};
    if (request.playSound)
        result.insert(QStringLiteral("sound-name"), kSoundName);
    return result;
}

}  // namespace

FreedesktopNotificationService::FreedesktopNotificationService(QDBusConnection bus, QObject* parent)
    : NotificationService(parent), m_bus(std::move(bus))
{
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

QCoro::Task<std::optional<quint32>> FreedesktopNotificationService::post(NotificationRequest request)
{
    request = withCategoryActions(std::move(request));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QString::fromLatin1(AppIdentity::displayName) << 0u << QString() << request.title << request.body
         << flatActions(request) << hints(request) << kServerDefaultExpiry;
    QDBusPendingCall pending = m_bus.asyncCall(call, kCallTimeoutMs);
    // The answer may come after the service is gone (the program quitting while a notification is on its way).
    QPointer<FreedesktopNotificationService> self(this);
    const QDBusMessage reply = co_await pending;
    if (!self)
        co_return std::nullopt;

    const bool answered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    bool idRead = false;
    const quint32 id = answered ? reply.arguments().constFirst().toUInt(&idRead) : 0;
    if (!answered || !idRead) {
        if (!m_reportedNoServer) {
            m_reportedNoServer = true;
            qCWarning(lcNotifications, "No notification server answered (%s); notifications are not shown",
                      qPrintable(reply.errorName()));
        }
        co_return std::nullopt;
    }
    m_reportedNoServer = false;
    remember(id, std::move(request), reply.service());
    co_return id;
}

QCoro::Task<bool> FreedesktopNotificationService::serverAnswers()
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    QDBusPendingCall pending = m_bus.asyncCall(call, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

void FreedesktopNotificationService::remember(quint32 id, NotificationRequest request, QString serverConnection)
{
    if (m_sent.contains(id))
        m_order.removeOne(id);
    m_sent.insert(id, Sent{std::move(request), std::move(serverConnection)});
    m_order.append(id);
    while (m_order.size() > kMaxPending)
        m_sent.remove(m_order.takeFirst());
}

std::optional<NotificationRequest> FreedesktopNotificationService::takeAnswered(uint id, const QDBusMessage& message)
{
    const auto found = m_sent.constFind(id);
    if (found == m_sent.constEnd() || found->serverConnection != message.service()) {
        qCDebug(lcNotifications, "Ignored a notification answer for id %u from %s", id, qPrintable(message.service()));
        return std::nullopt;
    }
    NotificationRequest request = found->request;
    m_sent.erase(found);
    m_order.removeOne(id);
    return request;
}

void FreedesktopNotificationService::onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message)
{
    if (auto request = takeAnswered(id, message))
        emit actionInvoked(*request, actionKey);
}

void FreedesktopNotificationService::onNotificationClosed(uint id, uint /*reason*/, const QDBusMessage& message)
{
    if (auto request = takeAnswered(id, message))
        emit dismissed(*request);
}

}  // namespace vesk
