#pragma once

#include "LineProtocolProcess.h"
#include "OpenboxWindowManager.h"
#include "TestHome.h"
#include "XvfbServer.h"

#include <QColor>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace vesk {
class AccessibilityService;
}

namespace vesk::test {

// One element of the application's window as the accessibility layer shows it, read in one pass.
struct SeenElement {
    QString role;
    QString name;
    QRect rect;  // screen coordinates
};

// The desktop a newcomer meets, for one whole test program: an X server of laptop size with a window manager
// and a dark tray panel at the top edge, the accessibility bus on the Secret Service's session bus (so that the
// application both keeps its token and exposes its widgets, and dictation finds other applications' fields) but
// the desktop's accessibility switched off, as on a fresh desktop, no notification server (as under a bare window
// manager), and a home of its own. Started after the Secret Service and PulseAudio environments; a component that
// cannot start, or a notification server that answers, fails the set-up and with it every test.
class WalkDesktop : public ::testing::Environment {
public:
    static WalkDesktop* install();
    static WalkDesktop* instance();

    void SetUp() override;
    void TearDown() override;

    const XvfbServer& xserver() const { return *m_xvfb; }
    // The whole screen, in the coordinates the accessibility layer gives.
    QRect screen() const;
    TestHome& home() { return *m_home; }
    // The environment of a program started on this desktop.
    QProcessEnvironment environment() const;

    // Every showing element of the process's windows; empty when it exposes none (yet).
    QList<SeenElement> elements(qint64 pid);
    // Waits (generously) for a showing element of the process that `matches`; none when it never showed.
    std::optional<SeenElement> awaitElement(qint64 pid, const std::function<bool(const SeenElement&)>& matches,
                                            std::chrono::milliseconds bound);
    // The role and name of the element that last took the keyboard focus on the desktop, as "role \"name\"": how
    // a popup's widgets are reached, which Qt leaves out of its application's tree.
    QString focused();
    // The same for the focused element of one process, read from its own tree (its focus may predate the
    // listening for focus events).
    QString focusedIn(qint64 pid);
    // The names of the process's showing elements, for failure messages.
    QString describe(qint64 pid);

    void click(const QPoint& at) const;
    void key(const QString& keys) const;
    // The whole screen as artefacts/walk/<name>.png in the build folder; fails the test when it cannot be taken
    // or shows one flat colour. Returns the path.
    QString picture(const QString& name);
    // The tray icon's place in the tray host; empty when the host holds none.
    QRect trayIcon() const;
    // The colour the tray panel is painted in: a dark one.
    static QColor panelColour();

    // The desktop's accessibility switch (org.a11y.Status.IsEnabled), as its settings show and set it: off when
    // the walk starts. A test that is not about it switches it on, as a user who had done so before would.
    bool accessibilityEnabled() const;
    bool setAccessibilityEnabled(bool on) const;
    // Whether anything answers as the desktop's notification server.
    bool notificationServerAnswers() const;

private:
    bool startTray();
    bool startAccessibilityBus();
    bool startGrabber();
    bool withoutNotificationServer();
    QString onServiceThread(const std::function<QString(AccessibilityService&)>& read);

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<XvfbServer> m_xvfb;
    std::unique_ptr<OpenboxWindowManager> m_windowManager;
    std::unique_ptr<QProcess> m_tray;
    std::unique_ptr<QProcess> m_accessibilityLauncher;
    std::unique_ptr<LineProtocolProcess> m_grabber;
    // The process keeps one accessibility connection; it is made once the walk's bus is known.
    AccessibilityService* m_accessibility = nullptr;
    QString m_accessibilityBus;
    QString m_failure;
};

// Matches an element by role and exact name.
std::function<bool(const SeenElement&)> named(const QString& role, const QString& name);

}  // namespace vesk::test
