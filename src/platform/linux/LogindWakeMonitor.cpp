#include "platform/linux/LogindWakeMonitor.h"

#include <QDBusConnection>

namespace vesk {

LogindWakeMonitor::LogindWakeMonitor(QObject* parent) : SystemWakeMonitor(parent)
{
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void LogindWakeMonitor::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit didWake();
}

}  // namespace vesk
