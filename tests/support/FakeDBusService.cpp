#include "FakeDBusService.h"

#include <QDBusMessage>

namespace vesk::test {

FakeDBusService::FakeDBusService(const QString& address, const QString& connectionName, QString service,
                                 QString path)
    : m_connectionName(connectionName),
      m_bus(QDBusConnection::connectToBus(address, connectionName)),
      m_service(std::move(service)),
      m_path(std::move(path))
{
}

FakeDBusService::~FakeDBusService()
{
    m_bus.unregisterObject(m_path);
    m_bus.unregisterService(m_service);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeDBusService::start()
{
    if (!m_bus.isConnected())
        m_failure = QStringLiteral("cannot connect to the bus: ") + m_bus.lastError().message();
    else if (!m_bus.registerObject(m_path, this, QDBusConnection::ExportAllSlots))
        m_failure = QStringLiteral("cannot register the object at ") + m_path;
    else if (!m_bus.registerService(m_service))
        m_failure = QStringLiteral("cannot own %1: %2").arg(m_service, m_bus.lastError().message());
    else
        return true;
    return false;
}

void FakeDBusService::sendSignal(const QString& interface, const QString& name, const QVariantList& arguments)
{
    sendSignalFrom(m_bus, m_path, interface, name, arguments);
}

void FakeDBusService::sendErrorReply(const QString& message) const
{
    QDBusContext::sendErrorReply(QDBusError::Failed, message);
}

void sendSignalFrom(QDBusConnection& from, const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    from.send(signal);
}

}  // namespace vesk::test
