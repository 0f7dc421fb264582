#pragma once

#include <QObject>

namespace vesk {

// Tells when the program is asked to end from outside it: a termination signal, or the system going down at the
// end of the desktop session. While it runs, it may hold off a shutdown for a short, system-bounded time, so that
// work in progress can be saved; `releaseShutdownDelay` lets the shutdown go on.
class SessionEndMonitor : public QObject {
    Q_OBJECT
public:
    enum class Reason { terminationSignal, systemShutdown };
    Q_ENUM(Reason)

    using QObject::QObject;

    virtual void releaseShutdownDelay() = 0;

signals:
    void endRequested(vesk::SessionEndMonitor::Reason reason);
};

}  // namespace vesk
