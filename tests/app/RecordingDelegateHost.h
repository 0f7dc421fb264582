#pragma once

#include "app/front/AppDelegateHost.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <string>

namespace vesk::test {

// Records what the application delegate hands on, in order, as "<call>" or "<call>:<detail>".
class RecordingDelegateHost final : public AppDelegateHost {
public:
    void connectURLReceived(const QUrl& url) override { calls << "connectURL:" + url.toString(); }
    void applicationDidBecomeActive() override { calls << "didBecomeActive"; }
    void startRecordingFromNotification(const QVariantMap& userInfo) override
    {
        calls << "startRecording:" + userInfo.value("eventKey").toString();
        userInfos << userInfo;
    }
    void openMeetingPrep(const QVariantMap& userInfo) override
    {
        calls << "openPrep:" + userInfo.value("eventKey").toString();
        userInfos << userInfo;
    }
    void showMeetingReminderToast(const NotificationRequest& reminder) override
    {
        calls << "toast:" + reminder.userInfo.value("eventKey").toString();
    }
    void restoreFnKeySetting() override { calls << "restoreFnKey"; }

    std::string log() const { return calls.join(" | ").toStdString(); }

    QStringList calls;
    QList<QVariantMap> userInfos;
};

}  // namespace vesk::test
