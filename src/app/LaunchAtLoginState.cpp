#include "app/LaunchAtLoginState.h"

#include "platform/LaunchAtLoginService.h"

#include <optional>

namespace vesk {

LaunchAtLoginState::LaunchAtLoginState(LaunchAtLoginService& service, QObject* parent)
    : QObject(parent), m_service(service)
{
    refreshLaunchAtLoginState();
}

void LaunchAtLoginState::setLaunchAtLogin(bool enabled)
{
    setError(QString());
    std::optional<QString> failure;
    try {
        m_service.setEnabled(enabled);
    } catch (const LaunchAtLoginService::LaunchAtLoginError& error) {
        failure = error.description();
    }
    refreshLaunchAtLoginState();
    if (failure)
        setError(*failure);
}

void LaunchAtLoginState::refreshLaunchAtLoginState()
{
    const LaunchAtLoginService::Status status = m_service.status();
    setEnabled(status == LaunchAtLoginService::Status::enabled);
    setRequiresApproval(status == LaunchAtLoginService::Status::requiresApproval);
    setError(QString());
}

void LaunchAtLoginState::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit launchAtLoginEnabledChanged(enabled);
}

void LaunchAtLoginState::setRequiresApproval(bool requiresApproval)
{
    if (m_requiresApproval == requiresApproval)
        return;
    m_requiresApproval = requiresApproval;
    emit launchAtLoginRequiresApprovalChanged(requiresApproval);
}

void LaunchAtLoginState::setError(const QString& error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit launchAtLoginErrorChanged(error);
}

}  // namespace vesk
