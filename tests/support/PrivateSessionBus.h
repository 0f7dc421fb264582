#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace vesk::test {

// A D-Bus daemon of the session kind that only this test program uses: no activation, anyone may own any name.
// Stopped when the object goes away. Tests connect to it with QDBusConnection::connectToBus(address(), name).
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // False (with `failure()` saying why) when the daemon did not start or gave no address.
    bool start();
    void stop();

    bool isRunning() const;
    QString address() const { return m_address; }
    QString failure() const { return m_failure; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_failure;
};

// Ends a child process: politely first, then for good.
void stopProcess(QProcess& process);
// "<program> (exit <code>): <stderr>", for failure messages.
QString describeProcess(QProcess& process);

}  // namespace vesk::test
