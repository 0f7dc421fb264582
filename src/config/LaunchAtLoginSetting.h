#pragma once

#include "config/LaunchAtLoginControl.h"

#include <QObject>
#include <QString>
#include <optional>

namespace vesk {

// The login item as the settings show it: whether the program starts at login, whether the desktop still wants the
// user's approval, and the system's sentence when a switch was refused. The state is always read back from the
// desktop's control, so a change made outside the program shows at the next refresh.
class LaunchAtLoginSetting : public QObject {
    Q_OBJECT
public:
    explicit LaunchAtLoginSetting(QObject* parent = nullptr);

    // The desktop's control; its state is read at once.
    void setControl(LaunchAtLoginControl& control);

    bool launchAtLoginEnabled() const { return m_launchAtLoginEnabled; }
    bool launchAtLoginRequiresApproval() const { return m_launchAtLoginRequiresApproval; }
    const std::optional<QString>& launchAtLoginError() const { return m_launchAtLoginError; }

    // Registers or unregisters the program; a refusal keeps its sentence over the state read back after it.
    void switchLaunchAtLogin(bool enabled);
    // Reads the state again and forgets an earlier refusal.
    void refreshLaunchAtLoginState();

signals:
    void launchAtLoginEnabledChanged();
    void launchAtLoginRequiresApprovalChanged();
    void launchAtLoginErrorChanged();

private:
    // Tests put the setting into the case a view shows through the session's test fixture.
    friend class TranscriptionSessionTestAccess;
    void setLaunchAtLoginEnabled(bool value);
    void setLaunchAtLoginRequiresApproval(bool value);
    void setLaunchAtLoginError(const std::optional<QString>& value);

    LaunchAtLoginControl* m_control = &LaunchAtLoginControl::none();
    bool m_launchAtLoginEnabled = false;
    bool m_launchAtLoginRequiresApproval = false;
    std::optional<QString> m_launchAtLoginError;
};

}  // namespace vesk
