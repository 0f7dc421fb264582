#include "app/ports/AutostartLoginControl.h"

#include "platform/LaunchAtLoginService.h"

namespace vesk {

LaunchAtLoginControl::Status AutostartLoginControl::status() const
{
    switch (m_service.status()) {
    case LaunchAtLoginService::Status::enabled:
        return Status::enabled;
    case LaunchAtLoginService::Status::requiresApproval:
        return Status::requiresApproval;
    case LaunchAtLoginService::Status::notRegistered:
        break;
    }
    return Status::notRegistered;
}

std::optional<QString> AutostartLoginControl::setEnabled(bool enabled)
{
    try {
        m_service.setEnabled(enabled);
    } catch (const LaunchAtLoginService::LaunchAtLoginError& error) {
        return error.description();
    }
    return std::nullopt;
}

}  // namespace vesk
