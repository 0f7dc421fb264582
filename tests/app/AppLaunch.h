#pragma once

#include "TestHome.h"
#include "XvfbServer.h"

#include <QProcessEnvironment>
#include <QString>

namespace vesk::test {

// The program built beside the tests.
inline QString applicationBinary()
{
    return qEnvironmentVariable("VESK_BINARY_DIR") + QStringLiteral("/bin/vesk-assistant");
}

// The environment the program starts in on `xvfb`, with its own instance socket under `home`.
inline QProcessEnvironment applicationEnvironment(const XvfbServer& xvfb, const TestHome& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), xvfb.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VESK_INSTANCE_SOCKET"), home.path() + QStringLiteral("/app.socket"));
    return env;
}

}  // namespace vesk::test
