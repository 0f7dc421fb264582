#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vesk::test {

// A stand-in for systemd-logind's manager on a bus of its own connection: hands out inhibitor locks (the read end
// of each lock's pipe stays here, so the stand-in sees when the holder lets go) and sends PrepareForShutdown.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    FakeLogind(const QString& address, const QString& connectionName);
    ~FakeLogind() override;

    bool start();
    QString failure() const { return m_failure; }

    // "what|who|why|mode" of every Inhibit call.
    QStringList inhibitCalls() const { return m_calls; }
    // Whether some holder still keeps a lock handed out here open.
    bool isInhibited() const;

    void prepareForShutdown(bool starting);

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

private:
    QString m_connectionName;
    QDBusConnection m_bus;
    QStringList m_calls;
    QList<int> m_readEnds;
    QString m_failure;
};

}  // namespace vesk::test
