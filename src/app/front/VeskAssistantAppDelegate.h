#pragma once

#include "app/front/ApplicationFront.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>
#include <optional>

namespace vesk {

class AppDelegateHost;
class NotificationService;
class WindowOpener;
struct NotificationRequest;

// Turns the desktop's events into the application's own: launch set-up, activation, reopening, callback URLs,
// notifications and the user's answers to them, termination.
//
// An answer is acted on only for a notification this process sent (the notification service checks the id and
// the sender), and only a meeting reminder may start a recording or open a preparation.
class VeskAssistantAppDelegate : public QObject {
    Q_OBJECT
public:
    VeskAssistantAppDelegate(NotificationService& notifications, WindowOpener& windows, AppDelegateHost& host,
                             QObject* parent = nullptr);

    // Registers the meeting-reminder category, starts listening for answers and for the application coming to
    // the front. Runs once; later calls do nothing.
    void applicationDidFinishLaunching();

    // A launch (first or second) handed these URLs: the first goes on as a sign-in callback, the rest are ignored.
    void openURLs(const QList<QUrl>& urls);

    // A second launch without URLs: with no window on screen the main window comes forward, otherwise the
    // application does.
    void reopen();

    // The program is about to end.
    void applicationWillTerminate();

    // Shows a notification: a meeting reminder while the application is in front becomes the in-application
    // toast; everything else goes to the desktop (other categories with a sound), and a reminder that no
    // notification server takes becomes the toast too. The server's id, or none.
    QCoro::Task<std::optional<quint32>> present(NotificationRequest request);

    // The user chose `actionKey` on a notification this process sent.
    void handleResponse(const NotificationRequest& request, const QString& actionKey);

private:
    NotificationService& m_notifications;
    WindowOpener& m_windows;
    AppDelegateHost& m_host;
    ApplicationFront m_front;
    bool m_launched = false;
};

}  // namespace vesk
