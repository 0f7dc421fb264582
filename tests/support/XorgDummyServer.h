#pragma once

#include "TestXServer.h"

#include <QRect>
#include <QTemporaryDir>

namespace vesk::test {

// A private Xorg server on the dummy video driver, for tests that need the desktop of several monitors a real
// machine has (Xvfb offers one screen only). It runs with a configuration of its own in a temporary folder: no
// input devices but XTest's, no virtual-terminal switching, its log beside the configuration.
class XorgDummyServer : public TestXServer {
public:
    XorgDummyServer();

    // False with `error()` filled when Xorg could not start.
    bool start();
    // Makes the desktop the given monitors, the first one primary, each at its place on the desktop (which then
    // starts at 0, 0 and reaches the farthest monitor's edge). False with `error()` filled when xrandr refuses.
    bool layOutMonitors(const QList<QRect>& monitors);
    QString logFile() const;

private:
    QTemporaryDir m_folder;
};

}  // namespace vesk::test
