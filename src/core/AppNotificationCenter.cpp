#include "core/AppNotificationCenter.h"

namespace vesk {

AppNotificationCenter& AppNotificationCenter::shared()
{
    static AppNotificationCenter* const center = new AppNotificationCenter;  // lives for the process
    return *center;
}

void AppNotificationCenter::postConnectURLReceived(const QUrl& url)
{
    emit veskConnectURLReceived(QVariantMap{{QLatin1String(urlKey), url}});
}

void AppNotificationCenter::postStartRecordingFromNotification(const std::optional<QVariantMap>& userInfo)
{
    emit veskStartRecordingFromNotification(userInfo);
}

void AppNotificationCenter::postOpenMeetingPrep(const std::optional<QVariantMap>& userInfo)
{
    emit veskOpenMeetingPrep(userInfo);
}

void AppNotificationCenter::postApplicationDidBecomeActive()
{
    emit veskApplicationDidBecomeActive();
}

void AppNotificationCenter::postOpenMainWindow()
{
    emit veskOpenMainWindow();
}

void AppNotificationCenter::postOpenScreenRecordingEditor()
{
    emit veskOpenScreenRecordingEditor();
}

}  // namespace vesk
