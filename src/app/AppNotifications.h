#pragma once

#include <QObject>
#include <QUrl>

namespace vesk {

// The application's notification centre: long-lived services post and observe these instead of knowing each
// other. Lives on the GUI thread for the life of the process.
class AppNotifications : public QObject {
    Q_OBJECT
public:
    static AppNotifications& shared();

signals:
    void veskConnectURLReceived(const QUrl& url);
    void veskStartRecordingFromNotification();
    void veskOpenMeetingPrep(const QString& eventID);
    void veskApplicationDidBecomeActive();
    void veskOpenMainWindow();
    void veskOpenScreenRecordingEditor();

private:
    AppNotifications() = default;
};

}  // namespace vesk
