#pragma once

#include "XvfbServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vesk::test {

// A desktop for tests that drive other applications: a private X server with a window manager that keeps
// `_NET_ACTIVE_WINDOW` (openbox), a private session bus with service activation, and the accessibility bus
// switched on (`org.a11y.Status.IsEnabled`) before any application starts, so that Qt applications expose their
// widgets over AT-SPI. Started once per test program as a gtest environment; while it runs, this process's
// DISPLAY and DBUS_SESSION_BUS_ADDRESS point at it and XDG_SESSION_TYPE says x11. A part that cannot start
// fails the set-up, and with it every test of the program.
class AccessibleDesktopSession : public ::testing::Environment {
public:
    static AccessibleDesktopSession* install();
    static AccessibleDesktopSession* instance();

    void SetUp() override;
    void TearDown() override;

    QString display() const { return m_xvfb ? m_xvfb->display() : QString(); }
    QString busAddress() const { return m_busAddress; }
    // The environment for a program started on this desktop.
    QProcessEnvironment environment() const;
    XvfbServer& xserver() { return *m_xvfb; }

private:
    bool startWindowManager();
    bool startBus();
    bool enableAccessibility();
    void stop();

    std::unique_ptr<XvfbServer> m_xvfb;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_bus;
    QString m_busAddress;
    QString m_failure;
};

}  // namespace vesk::test
