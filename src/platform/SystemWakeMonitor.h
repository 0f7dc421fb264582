#pragma once

#include <QObject>

namespace vesk {

// Tells when the computer woke from sleep, on the GUI thread. Services whose connections do not survive a
// suspend (the key monitor) set them up again then.
class SystemWakeMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void didWake();
};

}  // namespace vesk
