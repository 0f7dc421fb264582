#include "meeting/LaunchAtLoginSetting.h"

#include "meeting/PublishedValue.h"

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
    assignPublished(*this, m_launchAtLoginEnabled, value, &LaunchAtLoginSetting::launchAtLoginEnabledChanged);
}

void LaunchAtLoginSetting::setLaunchAtLoginRequiresApproval(bool value)
{
    assignPublished(*this, m_launchAtLoginRequiresApproval, value,
                    &LaunchAtLoginSetting::launchAtLoginRequiresApprovalChanged);
}

void LaunchAtLoginSetting::setLaunchAtLoginError(const std::optional<QString>& value)
{
    assignPublished(*this, m_launchAtLoginError, value, &LaunchAtLoginSetting::launchAtLoginErrorChanged);
}

}  // namespace vesk
