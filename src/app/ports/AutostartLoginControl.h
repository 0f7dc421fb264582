#pragma once

#include "config/LaunchAtLoginControl.h"

namespace vesk {

class LaunchAtLoginService;

// The session's login-item control over the desktop's launch-at-login registration (an XDG autostart entry): the
// status is read back from the registration on every call, and a refusal becomes the system's message.
class AutostartLoginControl final : public LaunchAtLoginControl {
public:
    explicit AutostartLoginControl(LaunchAtLoginService& service) : m_service(service) {}

    Status status() const override;
    std::optional<QString> setEnabled(bool enabled) override;

private:
    LaunchAtLoginService& m_service;
};

}  // namespace vesk
