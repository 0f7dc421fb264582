#pragma once

#include <QObject>
#include <QString>

namespace vesk {

class LaunchAtLoginService;

// What the settings' "Launch at login" toggle shows: the registration as read back from the system after every
// request (never the value asked for), whether it waits for the user's approval, and the system's message when a
// request failed.
class LaunchAtLoginState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled NOTIFY launchAtLoginEnabledChanged)
    Q_PROPERTY(bool launchAtLoginRequiresApproval READ launchAtLoginRequiresApproval
                   NOTIFY launchAtLoginRequiresApprovalChanged)
    Q_PROPERTY(QString launchAtLoginError READ launchAtLoginError NOTIFY launchAtLoginErrorChanged)
public:
    // Reads the registration once at creation.
    explicit LaunchAtLoginState(LaunchAtLoginService& service, QObject* parent = nullptr);

    bool launchAtLoginEnabled() const { return m_enabled; }
    bool launchAtLoginRequiresApproval() const { return m_requiresApproval; }
    // Empty while there is no message.
    QString launchAtLoginError() const { return m_error; }

    // Asks the system; then reads the registration back; a refusal leaves its message. Never throws.
    void setLaunchAtLogin(bool enabled);
    // Reads the registration back and clears the message.
    void refreshLaunchAtLoginState();

signals:
    void launchAtLoginEnabledChanged(bool enabled);
    void launchAtLoginRequiresApprovalChanged(bool requiresApproval);
    void launchAtLoginErrorChanged(const QString& error);

private:
    void setEnabled(bool enabled);
    void setRequiresApproval(bool requiresApproval);
    void setError(const QString& error);

    LaunchAtLoginService& m_service;
    bool m_enabled = false;
    bool m_requiresApproval = false;
    QString m_error;
};

}  // namespace vesk
