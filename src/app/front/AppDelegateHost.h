#pragma once

#include "platform/NotificationService.h"

#include <QUrl>
#include <QVariantMap>

namespace vesk {

// What the application delegate hands on to the rest of the program: the session's operations, the reminder
// toast and the dictation's fn-key restore. The application implements it once and wires it to those objects.
class AppDelegateHost {
public:
    virtual ~AppDelegateHost() = default;

    virtual void connectURLReceived(const QUrl& url) = 0;
    virtual void applicationDidBecomeActive() = 0;
    // The reminder's user info, unchanged ("meetingTitle", "meetingStart", "eventKey").
    virtual void startRecordingFromNotification(const QVariantMap& userInfo) = 0;
    virtual void openMeetingPrep(const QVariantMap& userInfo) = 0;
    // A reminder due while the application is in front is shown in the application instead of on the desktop.
    virtual void showMeetingReminderToast(const NotificationRequest& reminder) = 0;
    virtual void restoreFnKeySetting() = 0;
};

}  // namespace vesk
