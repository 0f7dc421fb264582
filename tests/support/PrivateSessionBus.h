#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "TestProcesses.h"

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
    qint64 processId() const { return m_daemon ? m_daemon->processId() : 0; }
    QString address() const { return m_address; }
    QString failure() const { return m_failure; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_failure;
};


}  // namespace vesk::test
