#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// The applications that show windows on the desktop, as activity tracking reads them: the window in front, every
// managed window with its owner and title, how long the user left the keyboard and pointer alone, and which
// applications are installed. Calls wait on the window system and may be made from any thread, never the GUI
// thread's hot path.
class DesktopApplications {
public:
    struct Window {
        qint64 pid = 0;
        QString appName;   // the desktop file's name, else the window's class; trimmed
        QString identity;  // the application's identity in the activity tables; empty when unknown
        QString title;
        bool normal = true;  // an ordinary window, not a dialog, menu or panel
        bool operator==(const Window&) const = default;
    };

    virtual ~DesktopApplications() = default;

    // Empty when the windows of other applications can be read here; otherwise the sentence saying why not.
    virtual QString unavailableReason() = 0;
    virtual std::optional<Window> activeWindow() = 0;
    virtual QList<Window> windows() = 0;
    // Milliseconds since the last keyboard or pointer input; none when the desktop does not say.
    virtual std::optional<qint64> idleMilliseconds() = 0;
    // Whether an application with this identity is installed (has a desktop file).
    virtual bool isInstalled(const QString& identity) = 0;
};

}  // namespace vesk
