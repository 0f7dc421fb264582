#pragma once

#include "app/AppDelegateHost.h"

#include <functional>

namespace vesk {

class NotificationService;

// The delegate's hand-offs as the application's notification centre posts them (the session and the windows
// observe it), plus the two calls that have no observer: the reminder toast and the fn-key restore.
class ApplicationDelegateHost final : public AppDelegateHost {
public:
    // `restoreFnKey` puts the desktop's fn-key preference back at termination.
    ApplicationDelegateHost(NotificationService& notifications, std::function<void()> restoreFnKey);

    void connectURLReceived(const QUrl& url) override;
    void applicationDidBecomeActive() override;
    void startRecordingFromNotification(const QVariantMap& userInfo) override;
    void openMeetingPrep(const QVariantMap& userInfo) override;
    // There is no in-application toast yet: the reminder goes to the desktop rather than being dropped.
    void showMeetingReminderToast(const NotificationRequest& reminder) override;
    void restoreFnKeySetting() override;

private:
    NotificationService& m_notifications;
    std::function<void()> m_restoreFnKey;
};

}  // namespace vesk
