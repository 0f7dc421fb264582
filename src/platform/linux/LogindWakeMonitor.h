#pragma once

#include "platform/SystemWakeMonitor.h"

namespace vesk {

// Wake from sleep as systemd-logind announces it: `PrepareForSleep(false)` on the system bus. Without a system
// bus (containers, tests) no wake is ever reported, which is also what happens on a computer that never sleeps.
class LogindWakeMonitor final : public SystemWakeMonitor {
    Q_OBJECT
public:
    explicit LogindWakeMonitor(QObject* parent = nullptr);

private slots:
    void prepareForSleep(bool sleeping);
};

}  // namespace vesk
