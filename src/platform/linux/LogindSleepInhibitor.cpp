#include "platform/linux/LogindSleepInhibitor.h"

#include "core/Logging.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>

VESK_DECLARE_LOG(lcInhibitor)
VESK_DEFINE_LOG(lcInhibitor, "SleepInhibitor")

namespace vesk {

namespace {

// Owns a duplicate of logind's descriptor; closing it ends the lock.
class LogindInhibition final : public SleepInhibition {
public:
    explicit LogindInhibition(int fd) : m_fd(fd) {}
    ~LogindInhibition() override { release(); }
    void release() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

}  // namespace

QCoro::Task<std::unique_ptr<SleepInhibition>> LogindSleepInhibitor::inhibitIdleSleep(QString reason)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    QString failure;
    if (!bus.isConnected()) {
        failure = QStringLiteral("no system bus");
    } else {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                           QString::fromLatin1(interface), QStringLiteral("Inhibit"));
        call << QStringLiteral("idle") << QString::fromLatin1(who) << reason << QStringLiteral("block");
        const QDBusMessage reply = co_await bus.asyncCall(call, callTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
            // The message's own copy closes with the message; keep a duplicate for the span.
            const int fd = descriptor.isValid() ? ::dup(descriptor.fileDescriptor()) : -1;
            if (fd >= 0)
                co_return std::make_unique<LogindInhibition>(fd);
            failure = QStringLiteral("no descriptor in the answer");
        } else {
            failure = reply.errorMessage();
        }
    }
    if (!m_reportedUnavailable) {
        m_reportedUnavailable = true;
        qCInfo(lcInhibitor, "Idle sleep cannot be held off during finishing (%s); going on without it.",
               qPrintable(failure));
    }
    co_return std::unique_ptr<SleepInhibition>();
}

}  // namespace vesk
