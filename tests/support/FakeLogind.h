#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace vesk::test {

// systemd-logind's inhibitor service on a private bus that this process takes for its system bus
// (DBUS_SYSTEM_BUS_ADDRESS), so that sleep inhibitions are taken and released against something that checks
// them. `Inhibit` answers the write end of a pipe, as logind does; an inhibition counts as held until every copy
// of that end is closed. Start it before anything in the process opens the system bus.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Request {
        QString what, who, why, mode;
    };

    FakeLogind();
    ~FakeLogind() override;

    // Starts the bus and registers the service; false with `error()` filled when either failed.
    bool start();
    QString error() const { return m_error; }

    const QList<Request>& requests() const { return m_requests; }
    // Inhibitions whose descriptor is still open somewhere.
    int heldCount() const;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_bus;
    QString m_connectionName;
    QString m_error;
    QList<Request> m_requests;
    QList<int> m_readEnds;  // one per inhibition; end-of-file once the holder has closed its end
};

}  // namespace vesk::test
