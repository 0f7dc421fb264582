#pragma once

#include "XvfbServer.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesk::test {

// What the window manager of a test X server says about the windows it manages, read with the X utilities
// (xprop, xwininfo, xdotool) the way a person checking the desktop would.
class DesktopProbe {
public:
    explicit DesktopProbe(const XvfbServer& server) : m_server(server) {}

    // The area the window manager leaves to windows (_NET_WORKAREA of the first desktop); empty when unknown.
    QRect workArea() const;
    // The managed windows, bottom to top (_NET_CLIENT_LIST_STACKING).
    QList<quint64> stacking() const;
    // The titles of the managed windows, bottom to top: what a failing test shows of the desktop.
    QStringList titles() const;
    // The managed window titled exactly `title`, when there is one.
    std::optional<quint64> windowTitled(const QString& title) const;
    // A window's own area and the area with its frame (_NET_FRAME_EXTENTS), in screen coordinates.
    QRect clientRect(quint64 window) const;
    QRect frameRect(quint64 window) const;
    // The window it is transient for (WM_TRANSIENT_FOR); none when it has none.
    std::optional<quint64> transientFor(quint64 window) const;
    // Whether the window is shown (mapped and viewable).
    bool isViewable(quint64 window) const;
    // Saves the whole screen as `name`.png under <build>/screenshots/desktop; the path, or empty on failure.
    QString screenshot(const QString& name) const;

private:
    QList<quint64> rootNumbers(const char* property) const;
    QString title(quint64 window) const;

    const XvfbServer& m_server;
};

}  // namespace vesk::test
