#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace vesk::LinuxApplicationIdentity {

// What the desktop says about the application behind a window: its desktop-file id (from the window's
// `_GTK_APPLICATION_ID` or the desktop file that claims its class), and the two halves of `WM_CLASS`.
struct WindowIdentity {
    QString desktopID;
    QString className;     // WM_CLASS res_class ("Firefox-esr", "Google-chrome")
    QString instanceName;  // WM_CLASS res_name ("Navigator", "google-chrome")
};

// The identity activity tracking files the application under. Applications the activity tables know (browsers,
// editors, call applications) get the identity those tables are keyed by; any other application keeps its
// desktop-file id, or its class name in lower case. Empty when the window says nothing about itself.
QString bundleID(const WindowIdentity& window);

// Whether an application with this identity is installed, asked of `hasDesktopFile` for each desktop-file id the
// table maps onto it (and for the identity itself, which may be a desktop-file id).
bool isInstalled(const QString& bundleID, const std::function<bool(const QString& desktopID)>& hasDesktopFile);

// The name the table gives a known identity, for windows whose desktop file has no name.
std::optional<QString> knownName(const QString& bundleID);

}  // namespace vesk::LinuxApplicationIdentity
