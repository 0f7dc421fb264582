#pragma once

#include "platform/SleepInhibitor.h"

namespace vesk {

// systemd-logind's inhibitor locks: `org.freedesktop.login1.Manager.Inhibit` with what "idle" and mode "block"
// answers a file descriptor; the lock is held until that descriptor is closed. When logind cannot be reached the
// failure is logged once per process and every later request answers none quietly.
class LogindSleepInhibitor final : public SleepInhibitor {
public:
    QCoro::Task<std::unique_ptr<SleepInhibition>> inhibitIdleSleep(QString reason) override;

    static constexpr auto service = "org.freedesktop.login1";
    static constexpr auto path = "/org/freedesktop/login1";
    static constexpr auto interface = "org.freedesktop.login1.Manager";
    static constexpr auto who = "Vesk Assistant";
    static constexpr int callTimeoutMs = 5000;

private:
    bool m_reportedUnavailable = false;
};

}  // namespace vesk
