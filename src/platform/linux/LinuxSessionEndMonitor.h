#pragma once

#include "platform/SessionEndMonitor.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

class QSocketNotifier;

namespace vesk {

// SIGTERM, SIGINT and SIGHUP, and logind's PrepareForShutdown, as end requests.
//
// Signals arrive through a socket pair (the handler only writes a byte), so the request is handled on the GUI
// thread. For shutdowns it holds a logind "delay" inhibitor lock, which logind honours for at most its configured
// InhibitDelayMaxSec; the lock is released by `releaseShutdownDelay` and taken again when a shutdown is called off.
// Without a system bus or logind it logs that once and watches the signals only. One instance per process.
class LinuxSessionEndMonitor final : public SessionEndMonitor {
    Q_OBJECT
public:
    explicit LinuxSessionEndMonitor(QDBusConnection systemBus = QDBusConnection::systemBus(),
                                    QObject* parent = nullptr);
    ~LinuxSessionEndMonitor() override;

    void releaseShutdownDelay() override;
    bool holdsShutdownDelay() const { return m_delayLock.isValid(); }

signals:
    // The delay lock was taken (for tests and the log).
    void shutdownDelayTaken();

private slots:
    void onPrepareForShutdown(bool starting);

private:
    void onSignalPipeReadable();
    QCoro::Task<> takeShutdownDelay();

    QDBusConnection m_systemBus;
    QSocketNotifier* m_signalNotifier = nullptr;
    QDBusUnixFileDescriptor m_delayLock;
    bool m_taking = false;
};

}  // namespace vesk
