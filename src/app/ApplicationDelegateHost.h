#pragma once

#include "app/front/AppDelegateHost.h"

#include <functional>

namespace vesk {

class ToastNotificationController;

// The delegate's hand-offs as the application's notification centre posts them (the session and the windows
// observe it), plus the two calls that have no observer: the reminder's toast and the fn-key restore.
class ApplicationDelegateHost final : public AppDelegateHost {
public:
    // `restoreFnKey` puts the desktop's fn-key preference back at termination. The toast is borrowed.
    ApplicationDelegateHost(ToastNotificationController& toast, std::function<void()> restoreFnKey);

    void connectURLReceived(const QUrl& url) override;
    void applicationDidBecomeActive() override;
    void startRecordingFromNotification(const QVariantMap& userInfo) override;
    void openMeetingPrep(const QVariantMap& userInfo) override;
    void showMeetingReminderToast(const NotificationRequest& reminder) override;
    void restoreFnKeySetting() override;

private:
    ToastNotificationController& m_toast;
    std::function<void()> m_restoreFnKey;
};

}  // namespace vesk
