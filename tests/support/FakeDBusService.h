#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace vesk::test {

// The common part of the stand-ins for desktop services: a connection of its own to a test bus, the service name
// and the object (a subclass's public slots, with its Q_CLASSINFO interface) registered there, and signals sent
// from it the way the real service sends them.
class FakeDBusService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    FakeDBusService(const QString& address, const QString& connectionName, QString service, QString path);
    ~FakeDBusService() override;

    // False (with `failure()` saying why) when the name or the object could not be registered.
    bool start();
    QString failure() const { return m_failure; }

protected:
    void sendSignal(const QString& interface, const QString& name, const QVariantList& arguments);
    void sendErrorReply(const QString& message) const;

private:
    QString m_connectionName;
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    QString m_failure;
};

// Sends a signal of `interface` at `path` from the connection `from`: the service's own connection, or another
// one for a forged signal.
void sendSignalFrom(QDBusConnection& from, const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments);

}  // namespace vesk::test
