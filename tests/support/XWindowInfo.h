#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <optional>

namespace vesk::test {

class TestXServer;

// One window as the X server has it, read with xwininfo the way a person checking the desktop would: where it
// lies on the screen (its own area, without a window manager's frame) and whether it is mapped and viewable.
struct XWindowInfo {
    QRect area;
    bool viewable = false;

    // What xwininfo says of `window` (an id as xwininfo takes it) on `server`; none when it cannot say, as when the
    // window is gone.
    static std::optional<XWindowInfo> read(const TestXServer& server, const QString& window);
    // The same from xwininfo's printed output; none when a field of the area is missing.
    static std::optional<XWindowInfo> parse(const QByteArray& output);
};

}  // namespace vesk::test
