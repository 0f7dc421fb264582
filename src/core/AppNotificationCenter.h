#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace vesk {

// The application's own notifications: the shell and the reminder notices post them, the meeting session and the
// tray's popover observe them. It sits in core so that the session reacts to them without linking the application shell.
// Posted and delivered on the GUI thread; observers are connected directly.
class AppNotificationCenter : public QObject {
    Q_OBJECT
public:
    // Keys of the user info the reminder notifications carry.
    static constexpr auto urlKey = "url";
    static constexpr auto meetingTitleKey = "meetingTitle";
    static constexpr auto meetingStartKey = "meetingStart";
    static constexpr auto eventKeyKey = "eventKey";
    // Only in a scheduled reminder, and only for an event with a meeting link; the toast does not pass it on.
    static constexpr auto meetingURLKey = "meeting_url";

    static AppNotificationCenter& shared();

    // The user info of the reminder notifications is optional: a notice without one posts none.
    void postConnectURLReceived(const QUrl& url);
    void postStartRecordingFromNotification(const std::optional<QVariantMap>& userInfo);
    void postOpenMeetingPrep(const std::optional<QVariantMap>& userInfo);
    void postApplicationDidBecomeActive();
    // The popover opens the main window (nothing posts this yet; the popover listens), and the screen-recording
    // session's focus request opens its editor.
    void postOpenMainWindow();
    void postOpenScreenRecordingEditor();

signals:
    void veskConnectURLReceived(const QVariantMap& userInfo);
    void veskStartRecordingFromNotification(const std::optional<QVariantMap>& userInfo);
    void veskOpenMeetingPrep(const std::optional<QVariantMap>& userInfo);
    void veskApplicationDidBecomeActive();
    void veskOpenMainWindow();
    void veskOpenScreenRecordingEditor();

private:
    AppNotificationCenter() = default;
};

}  // namespace vesk
