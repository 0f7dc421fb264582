#include "config/LaunchAtLoginSetting.h"

namespace vesk {

LaunchAtLoginSetting::LaunchAtLoginSetting(QObject* parent) : QObject(parent) {}

void LaunchAtLoginSetting::setControl(LaunchAtLoginControl& control)
{
    m_control = &control;
    refreshLaunchAtLoginState();
}

void LaunchAtLoginSetting::switchLaunchAtLogin(bool enabled)
{
    setLaunchAtLoginError(std::nullopt);
    const std::optional<QString> failure = m_control->setEnabled(enabled);
    refreshLaunchAtLoginState();
    if (failure)
        setLaunchAtLoginError(failure);
}

void LaunchAtLoginSetting::refreshLaunchAtLoginState()
{
    using LoginStatus = LaunchAtLoginControl::Status;
    const LoginStatus status = m_control->status();
    setLaunchAtLoginEnabled(status == LoginStatus::enabled);
    setLaunchAtLoginRequiresApproval(status == LoginStatus::requiresApproval);
    setLaunchAtLoginError(std::nullopt);
}

void LaunchAtLoginSetting::setLaunchAtLoginEnabled(bool value)
{
    if (m_launchAtLoginEnabled == value)
        return;
    m_launchAtLoginEnabled = value;
    emit launchAtLoginEnabledChanged();
}

void LaunchAtLoginSetting::setLaunchAtLoginRequiresApproval(bool value)
{
    if (m_launchAtLoginRequiresApproval == value)
        return;
    m_launchAtLoginRequiresApproval = value;
    emit launchAtLoginRequiresApprovalChanged();
}

void LaunchAtLoginSetting::setLaunchAtLoginError(const std::optional<QString>& value)
{
    if (m_launchAtLoginError == value)
        return;
    m_launchAtLoginError = value;
    emit launchAtLoginErrorChanged();
}

}  // namespace vesk
