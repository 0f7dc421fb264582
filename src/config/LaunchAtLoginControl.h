#pragma once

#include <QString>
#include <optional>

namespace vesk {

// The login-item registration of the desktop (an XDG autostart entry on Linux), as the application hands it over.
class LaunchAtLoginControl {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };
    virtual ~LaunchAtLoginControl() = default;
    virtual Status status() const = 0;
    // Registers or unregisters the program; the failure's sentence, or none on success.
    virtual std::optional<QString> setEnabled(bool enabled) = 0;
    // Never registered, and registering does nothing.
    static LaunchAtLoginControl& none();
};

}  // namespace vesk
