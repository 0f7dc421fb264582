#pragma once

#include "TestHome.h"
#include "XvfbServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace vesk::test {

// Ends a helper process the test started, whatever happened to the test.
struct OwnedProcess {
    QProcess process;
    ~OwnedProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(5000);
    }
};

// The program under test, built beside the tests.
inline QString applicationBinary()
{
    return QStringLiteral(VESK_APPLICATION_BINARY);
}

// The environment of the program on a real X display, with an instance socket of the test's own.
inline QProcessEnvironment desktopEnvironment(const XvfbServer& xvfb, const TestHome& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", xvfb.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("VESK_INSTANCE_SOCKET", home.path() + "/app.socket");
    return env;
}

// The ids of the visible main windows once one shows, waiting up to 20 s; empty when none showed.
inline QByteArray waitForMainWindow(const XvfbServer& xvfb)
{
    return xvfb.searchWindows({"--onlyvisible", "--name", "^Vesk Assistant$"}, 20000);
}

}  // namespace vesk::test
